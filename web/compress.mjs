// The site made ready for a static host: references to source maps that are
// not shipped taken out of the scripts and style sheets, then every file
// written again beside itself compressed, FILE.gz (gzip, level 9) and FILE.br
// (brotli, quality 11), for servers that send those when the browser accepts
// them. Compressed files left from an earlier build with no file beside them
// are removed. Writes STAMP when done.
//
//   node compress.mjs SITE_DIR STAMP
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [site, stamp] = process.argv.slice(2);
if (!site || !stamp) {
  console.error('usage: node compress.mjs SITE_DIR STAMP');
  process.exit(2);
}

const SOURCE_MAP = /\n?(\/\/# sourceMappingURL=\S+|\/\*# sourceMappingURL=\S+ \*\/)[ \t]*(?=\n|$)/g;

function files(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(path.join(dir, e.name)) : [path.join(dir, e.name)]);
}

const compressed = (f) => f.endsWith('.gz') || f.endsWith('.br');
for (const file of files(site)) {
  if (compressed(file)) {
    if (!fs.existsSync(file.slice(0, -3))) fs.rmSync(file);
    continue;
  }
  let bytes = fs.readFileSync(file);
  if (/\.(js|css)$/.test(file)) {
    const text = bytes.toString('utf8');
    const kept = text.replace(SOURCE_MAP, '');
    if (kept !== text) {
      bytes = Buffer.from(kept, 'utf8');
      fs.writeFileSync(file, bytes);
    }
  }
  fs.writeFileSync(file + '.gz', zlib.gzipSync(bytes, { level: 9 }));
  fs.writeFileSync(file + '.br', zlib.brotliCompressSync(bytes, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }));
}
fs.writeFileSync(stamp, '');
