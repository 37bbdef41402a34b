// Figures for the web build: what each page downloads (gzipped, as a static
// host would send it) and the browser's main-thread load while the intro
// plays, beside the same browser's load on a still page over the same time.
//
//   node bench.mjs SITE_DIR
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, open_page, sleep, start_server, stop_server } from './tests/browser.mjs';
import { appgen_load, serve_brotli } from './appgen_load.mjs';

const [site] = process.argv.slice(2);
if (!site) {
  console.error('usage: node bench.mjs SITE_DIR');
  process.exit(2);
}

const kb = (n) => (n / 1024).toFixed(1) + ' KB';
const gz = (file) => zlib.gzipSync(fs.readFileSync(path.join(site, file)), { level: 9 }).length;

console.log('Download, gzipped (level 9):');
for (const [program, files] of [
  ['memberlist', ['memberlist/memberlist.wasm', 'memberlist/memberlist.js', 'memberlist/page.js', 'memberlist/index.html']],
  ['appgen', ['appgen/appgen.wasm', 'appgen/appgen.js', 'appgen/page.js', 'appgen/layout.js', 'appgen/waiting.js',
    'appgen/index.html', 'appgen/vga.woff2']],
  ['xterm.js for appgen', ['appgen/xterm.mjs', 'appgen/addon-webgl.mjs', 'appgen/xterm.css']],
]) {
  const sizes = files.map((f) => [path.basename(f), gz(f)]);
  const total = sizes.reduce((a, [, n]) => a + n, 0);
  console.log(`  ${program.padEnd(20)} ${kb(total).padStart(9)}  (` + sizes.map(([f, n]) => `${f} ${kb(n)}`).join(', ') + ')');
}

// Main-thread time (the browser's TaskDuration) per second of wall time.
async function load(page, seconds) {
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name) => metrics.find((m) => m.name === name).value;
    return { task: get('TaskDuration'), script: get('ScriptDuration'), t: get('Timestamp') };
  };
  const frame = () => page.evaluate(() => Number(document.getElementById('screen')?.dataset.frame || 0));
  const a = await metric();
  const f0 = await frame();
  await sleep(seconds * 1000);
  const b = await metric();
  const f1 = await frame();
  const wall = b.t - a.t;
  return { task: (b.task - a.task) / wall, script: (b.script - a.script) / wall, rate: (f1 - f0) / wall, wall };
}

const { server, port } = await start_server(site);
const browser = await launch();
try {
  const seconds = 5;
  const still = await open_page(browser, `http://127.0.0.1:${port}/`);
  const idle = await load(still, seconds);
  await still.close();
  for (const ratio of [1, 2]) {
    const intro = await open_page(browser, `http://127.0.0.1:${port}/memberlist/`,
      { width: 1280, height: 960, deviceScaleFactor: ratio });
    await sleep(500);
    const busy = await load(intro, seconds);
    await intro.close();
    console.log(`Intro at 1280x960 CSS pixels, device-pixel ratio ${ratio}, ${busy.wall.toFixed(1)} s:`);
    console.log(`  frames a second          ${busy.rate.toFixed(2)} (the display's 70.09)`);
    console.log(`  main thread busy         ${(busy.task * 100).toFixed(1)} % (a still page: ${(idle.task * 100).toFixed(1)} %)`);
    console.log(`  of which script          ${(busy.script * 100).toFixed(1)} %`);
    console.log(`  main thread per frame    ${((busy.task / busy.rate) * 1000).toFixed(2)} ms of the 14.27 ms a refresh lasts`);
  }

  // appgen's page over a slow link, each file sent brotli-compressed.
  const brotli = await serve_brotli(site);
  for (const [mbit, rtt] of [[1.5, 40], [1.5, 150]]) {
    const runs = [];
    for (let i = 0; i < 3; ++i) runs.push(await appgen_load(browser, `http://127.0.0.1:${brotli.port}`, mbit, rtt));
    const times = runs.map((r) => r.seconds.toFixed(2)).join(', ');
    console.log(`appgen's page at ${mbit} Mbit/s, ${rtt} ms round trip, brotli: title on view after ${times} s ` +
      `(goal 2 s); ${kb(runs[0].bytes)} in ${runs[0].requests} requests (goal 300 KB)`);
  }
  brotli.server.close();
} finally {
  await browser.close();
  stop_server(server);
}
