// appgen's page loaded as a visitor on a slow link loads it: from a server
// that sends each file brotli-compressed (as a static host serving the
// site's .br files does), through chromium's network throttling, timed from
// the navigation to the title screen on view, with the bytes that crossed.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.woff2': 'font/woff2', '.png': 'image/png',
  '.svg': 'image/svg+xml', '.ico': 'image/x-icon', '.json': 'application/json',
};
const PACKED = new Set(['.woff2', '.png']);  // compressed already

// The site on 127.0.0.1 at a port the system picks; a file's .br beside it
// is sent when there is one, else the file is compressed here once.
export function serve_brotli(site) {
  const root = path.resolve(site);
  const cache = new Map();
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end('not here');
      return;
    }
    const ext = path.extname(file);
    const headers = { 'Content-Type': TYPES[ext] || 'application/octet-stream', 'Cache-Control': 'no-store' };
    let body = fs.readFileSync(file);
    if (!PACKED.has(ext) && /\bbr\b/.test(request.headers['accept-encoding'] || '')) {
      if (!cache.has(file)) {
        cache.set(file, fs.existsSync(file + '.br') ? fs.readFileSync(file + '.br')
          : zlib.brotliCompressSync(body, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }));
      }
      body = cache.get(file);
      headers['Content-Encoding'] = 'br';
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers).end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port })));
}

// Seconds to the title on view and the bytes transferred, at `mbit` Mbit/s
// down with `rtt` ms of round trip.
export async function appgen_load(browser, base, mbit, rtt) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: rtt, downloadThroughput: (mbit * 1e6) / 8, uploadThroughput: (mbit * 1e6) / 16,
  });
  let bytes = 0;
  let requests = 0;
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; ++requests; });
  await page.goto(`${base}/appgen/`, { waitUntil: 'domcontentloaded', timeout: 60000 });
  const seconds = await page.waitForFunction(() => {
    const t = window.term;
    if (!t || !document.getElementById('loading').hidden) return false;
    for (let y = 0; y < 25; ++y) if (t.buffer.active.getLine(y).translateToString(true).includes('Zero underground')) return performance.now() / 1000;
    return false;
  }, { polling: 20, timeout: 60000 }).then((h) => h.jsonValue());
  await page.waitForNetworkIdle({ idleTime: 500, timeout: 30000 }).catch(() => {});
  await page.close();
  return { seconds, bytes, requests };
}
