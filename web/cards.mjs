// The landing page's picture of each program, also each page's Open Graph
// image, taken from the real pages by the browser the tests drive: appgen's
// title screen in its terminal, and the intro held at a frame while its
// logo's colours cycle. WebP, for the landing page's weight.
//
//   node cards.mjs SITE_DIR OUT_DIR
import path from 'node:path';
import { launch, open_page, sleep } from './tests/browser.mjs';
import { serve } from './serve.mjs';

const [site, out] = process.argv.slice(2);
if (!site || !out) {
  console.error('usage: node cards.mjs SITE_DIR OUT_DIR');
  process.exit(2);
}

const { server, port } = await serve(site);
const base = `http://127.0.0.1:${port}`;
const browser = await launch();
try {
  const appgen = await open_page(browser, `${base}/appgen/`, { width: 1024, height: 768, deviceScaleFactor: 1 });
  await appgen.waitForFunction(() => {
    const b = window.term && window.term.buffer.active;
    return b && b.cursorX === 20 && b.cursorY === 11;
  }, { polling: 30, timeout: 10000 });
  await sleep(300);
  const terminal = await appgen.$('#terminal');
  await terminal.screenshot({ path: path.join(out, 'web-card-appgen.webp'), type: 'webp', quality: 90 });

  const intro = await open_page(browser, `${base}/memberlist/?hold=150`, { width: 640, height: 480, deviceScaleFactor: 1 });
  const bar = await intro.$eval('#bar', (b) => b.offsetHeight);
  await intro.setViewport({ width: 640, height: 480 + bar, deviceScaleFactor: 1 });
  await intro.waitForFunction(() => document.getElementById('screen').dataset.frame === '150', { polling: 100, timeout: 30000 });
  await sleep(300);
  await intro.screenshot({ path: path.join(out, 'web-card-memberlist.webp'), type: 'webp', quality: 90,
    clip: { x: 0, y: 0, width: 640, height: 480 } });
} finally {
  await browser.close();
  server.close();
}
