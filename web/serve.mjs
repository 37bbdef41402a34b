// The site as a static host serves it, on 127.0.0.1: a folder's index.html,
// the precompressed FILE.br or FILE.gz in place of FILE when the browser
// accepts that encoding (with Content-Encoding and Vary), and 404.html with
// status 404 for anything missing.
//
//   node serve.mjs SITE_DIR [PORT]     (PORT 0 or none: one the system picks)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png', '.webp': 'image/webp', '.gif': 'image/gif',
  '.svg': 'image/svg+xml', '.ico': 'image/x-icon', '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8', '.woff2': 'font/woff2', '.ttf': 'font/ttf',
};

function is_file(file) {
  try {
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

function send(request, response, file, status) {
  const accepted = String(request.headers['accept-encoding'] || '');
  const headers = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', Vary: 'Accept-Encoding' };
  let body = file;
  for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
    if (new RegExp(`(^|[ ,])${encoding}(;q=(1|0\\.[0-9]*[1-9]))?([ ,;]|$)`).test(accepted) && is_file(file + suffix)) {
      headers['Content-Encoding'] = encoding;
      body = file + suffix;
      break;
    }
  }
  const bytes = fs.readFileSync(body);
  headers['Content-Length'] = bytes.length;
  response.writeHead(status, headers);
  response.end(request.method === 'HEAD' ? undefined : bytes);
}

function handle(root, request, response) {
  const url = new URL(request.url, 'http://host');
  let name;
  try {
    name = decodeURIComponent(url.pathname);
  } catch {
    name = '/';
  }
  const file = path.join(root, path.normalize(name));
  if (!file.startsWith(root) || name.includes('\0')) return send(request, response, path.join(root, '404.html'), 404);
  if (fs.existsSync(file) && fs.statSync(file).isDirectory()) {
    if (!name.endsWith('/')) {
      response.writeHead(301, { Location: url.pathname + '/' + url.search });
      return response.end();
    }
    if (is_file(path.join(file, 'index.html'))) return send(request, response, path.join(file, 'index.html'), 200);
  } else if (is_file(file) && !/\.(br|gz)$/.test(file)) {
    return send(request, response, file, 200);
  }
  const missing = path.join(root, '404.html');
  if (is_file(missing)) return send(request, response, missing, 404);
  response.writeHead(404, { 'Content-Type': 'text/plain' });
  response.end('not found');
}

// Resolves to { server, port } once it listens.
export function serve(root, port = 0) {
  const full = path.resolve(root);
  const server = http.createServer((request, response) => handle(full, request, response));
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({ server, port: server.address().port }));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [root, port] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node serve.mjs SITE_DIR [PORT]');
    process.exit(2);
  }
  const { port: listening } = await serve(root, Number(port || 0));
  console.log(`serving ${root} at http://127.0.0.1:${listening}/`);
}
