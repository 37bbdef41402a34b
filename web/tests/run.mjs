// Both programs' pages in a real browser: Debian's chromium driven by
// puppeteer-core, the site served from 127.0.0.1 on a port the system picks.
// memberlist's canvas is compared pixel by pixel with memberlist-capture's
// frames; appgen is typed into through the page's terminal and read back from
// the terminal's own buffer.
//
//   node run.mjs SITE_DIR MEMBERLIST_CAPTURE
//
// Ends with "N passed, N failed"; the exit status is 1 when any failed.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const [site, capture] = process.argv.slice(2);
if (!site || !capture) {
  console.error('usage: node run.mjs SITE_DIR MEMBERLIST_CAPTURE');
  process.exit(2);
}
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'browser-tests-'));

// ---- the static server and the browser ----

function start_server(root) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', root, '0'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('the static server did not start: ' + seen)), 10000);
    server.stdout.on('data', (data) => {
      seen += data;
      const m = /port (\d+)/.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolve({ server, port: Number(m[1]) });
      }
    });
    server.stderr.on('data', () => {});  // one line per request
    server.on('exit', (code) => reject(new Error('the static server ended with status ' + code)));
  });
}

function launch() {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--hide-scrollbars'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // chromium refuses root otherwise
  return puppeteer.launch({ executablePath: CHROMIUM, headless: true, args });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// A page that records every uncaught error and console error it shows.
async function open_page(browser, url, viewport = { width: 800, height: 600, deviceScaleFactor: 1 }) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push('uncaught: ' + e.message));
  page.on('console', (m) => { if (m.type() === 'error') page.problems.push('console error: ' + m.text()); });
  await page.setViewport(viewport);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

function no_problems(page) {
  check(page.problems.length === 0, 'the page reported errors:\n  ' + page.problems.join('\n  '));
}

// ---- memberlist ----

// The captured frames as RGB, through the DAC's 6-bit levels in the PNG's palette.
function read_png(file) {
  const bytes = fs.readFileSync(file);
  let at = 8;
  let width = 0;
  let height = 0;
  let palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      check(body[8] === 8 && body[9] === 3, file + ': not an 8-bit indexed PNG');
    }
    if (type === 'PLTE') palette = body;
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const rgb = Buffer.alloc(width * height * 3);
  const stride = width + 1;
  const row = Buffer.alloc(width);
  const previous = Buffer.alloc(width);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * stride];
    for (let x = 0; x < width; ++x) {
      const v = raw[y * stride + 1 + x];
      const a = x > 0 ? row[x - 1] : 0;
      const b = previous[x];
      const c = x > 0 ? previous[x - 1] : 0;
      let out = v;
      if (filter === 1) out = v + a;
      else if (filter === 2) out = v + b;
      else if (filter === 3) out = v + ((a + b) >> 1);
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        out = v + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
      }
      row[x] = out & 0xff;
    }
    for (let x = 0; x < width; ++x) palette.copy(rgb, (y * width + x) * 3, row[x] * 3, row[x] * 3 + 3);
    row.copy(previous);
  }
  return { width, height, rgb };
}

let captured_dir = null;
function captured_frame(number) {
  if (captured_dir === null) {
    captured_dir = path.join(scratch, 'frames');
    fs.mkdirSync(captured_dir);
  }
  const file = path.join(captured_dir, `frame-${String(number).padStart(5, '0')}.png`);
  if (!fs.existsSync(file)) {
    const run = spawnSync(capture, [String(number), String(number), captured_dir], { timeout: 120000 });
    check(run.status === 0, `${capture} ${number} ${number} failed: ${run.stderr}`);
  }
  return read_png(file);
}

// The canvas read back at the middle of each of the 320x200 source pixels.
function canvas_at_source_pixels(page) {
  return page.$eval('#screen', (canvas) => {
    const context = canvas.getContext('2d');
    const all = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const out = new Uint8Array(320 * 200 * 3);
    for (let y = 0; y < 200; ++y) {
      const cy = Math.floor(((y + 0.5) * canvas.height) / 200);
      for (let x = 0; x < 320; ++x) {
        const cx = Math.floor(((x + 0.5) * canvas.width) / 320);
        const from = (cy * canvas.width + cx) * 4;
        out.set(all.subarray(from, from + 3), (y * 320 + x) * 3);
      }
    }
    let text = '';
    for (let i = 0; i < out.length; i += 8192) text += String.fromCharCode(...out.subarray(i, i + 8192));
    return { width: canvas.width, height: canvas.height, rgb: btoa(text) };
  });
}

const frame_number = (page) => page.$eval('#screen', (c) => Number(c.dataset.frame));

async function memberlist_frames(browser, base) {
  // Stars alone, the logo zooming in, cycling, the member list, the next repetition.
  const frames = [20, 40, 150, 600, 1200];
  for (const ratio of [1, 2]) {
    for (const n of frames) {
      const page = await open_page(browser, `${base}/memberlist/?hold=${n}`,
        { width: 800, height: 600, deviceScaleFactor: ratio });
      await page.waitForFunction((want) => Number(document.getElementById('screen').dataset.frame) >= want,
        { polling: 100, timeout: 60000 }, n);
      check(await frame_number(page) === n, `?hold=${n} held frame ${await frame_number(page)}`);
      const shown = await canvas_at_source_pixels(page);
      check(shown.width === 800 * ratio && shown.height === 600 * ratio,
        `at ratio ${ratio} the canvas has ${shown.width}x${shown.height} pixels`);
      const got = Buffer.from(shown.rgb, 'base64');
      const want = captured_frame(n).rgb;
      let differ = 0;
      let first = -1;
      for (let i = 0; i < 320 * 200; ++i) {
        if (got[i * 3] !== want[i * 3] || got[i * 3 + 1] !== want[i * 3 + 1] || got[i * 3 + 2] !== want[i * 3 + 2]) {
          if (first < 0) first = i;
          ++differ;
        }
      }
      check(differ === 0, `frame ${n} at ratio ${ratio}: ${differ} pixels differ, first at ` +
        `${first % 320},${Math.floor(first / 320)}: canvas ${got.subarray(first * 3, first * 3 + 3).join(',')}` +
        ` captured ${want.subarray(first * 3, first * 3 + 3).join(',')}`);
      no_problems(page);
      await page.close();
    }
  }
}

async function memberlist_pacing(browser, base) {
  const page = await open_page(browser, `${base}/memberlist/`);
  await page.waitForFunction(() => Number(document.getElementById('screen').dataset.frame) > 10, { polling: 100 });
  const sample = () => page.evaluate(() => [Number(document.getElementById('screen').dataset.frame), performance.now()]);
  const [f0, t0] = await sample();
  await sleep(4000);
  const [f1, t1] = await sample();
  const rate = ((f1 - f0) * 1000) / (t1 - t0);
  // Generous: the exact rate and the lateness are the bench's business.
  check(rate > 70.086 * 0.8 && rate < 70.086 * 1.1, `${(f1 - f0)} frames in ${(t1 - t0).toFixed(0)} ms: ${rate.toFixed(1)} a second`);
  no_problems(page);
  await page.close();
}

async function memberlist_keys(browser, base) {
  const page = await open_page(browser, `${base}/memberlist/`);
  await page.waitForFunction(() => Number(document.getElementById('screen').dataset.frame) > 10, { polling: 100 });
  for (const key of ['Shift', 'Control', 'Alt', 'Meta', 'CapsLock']) await page.keyboard.press(key);
  const before = await frame_number(page);
  await sleep(500);
  check(await frame_number(page) > before, 'the intro stopped after modifier keys alone');
  check(await page.$eval('#ended', (e) => e.hidden), 'the intro ended on a modifier key');

  // Alt+Enter goes fullscreen and leaves the intro playing.
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await page.waitForFunction(() => document.fullscreenElement !== null, { polling: 100, timeout: 5000 });
  const playing = await frame_number(page);
  await sleep(300);
  check(await frame_number(page) > playing, 'the intro stopped after Alt+Enter');

  await page.keyboard.press('x');
  await page.waitForFunction(() => !document.getElementById('ended').hidden, { polling: 100, timeout: 5000 });
  const last = await frame_number(page);
  await sleep(300);
  check(await frame_number(page) === last, 'frames went on after the key that ended the intro');

  // Played again from its first frame.
  await page.click('#again');
  await page.waitForFunction((l) => {
    const n = Number(document.getElementById('screen').dataset.frame);
    return n > 5 && n < l;
  }, { polling: 100, timeout: 10000 }, last);
  check(await page.$eval('#ended', (e) => e.hidden), 'the offer to play again stayed after playing again');
  no_problems(page);
  await page.close();
}

// ---- appgen ----

function terminal(page) {
  return page.evaluate(() => {
    const buffer = window.term.buffer.active;
    const rows = [];
    for (let y = 0; y < 25; ++y) rows.push(buffer.getLine(y).translateToString(true));
    return { rows, column: buffer.cursorX + 1, row: buffer.cursorY + 1 };
  });
}

async function wait_screen(page, what, test, timeout = 5000) {
  const until = Date.now() + timeout;
  let seen = null;
  while (Date.now() < until) {
    seen = await terminal(page);
    if (test(seen)) return seen;
    await sleep(30);
  }
  throw new Error(`${what}: not seen; the screen stood at cursor ${seen.column},${seen.row}:\n` + seen.rows.join('\n'));
}

const cursor_at = (column, row) => (s) => s.column === column && s.row === row;
const shows = (text) => (s) => s.rows.some((r) => r.includes(text));

async function appgen_start(browser, base) {
  const page = await open_page(browser, `${base}/appgen/`);
  await wait_screen(page, 'the title with its cursor at 21,12', (s) => shows('Zero underground')(s) && cursor_at(21, 12)(s));
  return page;
}

async function exit_status(page) {
  await page.waitForFunction(() => document.body.dataset.exitStatus !== undefined, { polling: 50, timeout: 5000 });
  return Number(await page.evaluate(() => document.body.dataset.exitStatus));
}

async function to_selection(page) {
  await page.keyboard.press('ArrowDown');  // an extended key is a key like any other here
  return wait_screen(page, 'the selection menu after an extended key',
    (s) => shows('(1) Apply for Artist position')(s) && cursor_at(45, 20)(s));
}

async function type_line(page, text) {
  if (text.length > 0) await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

async function appgen_title_and_refusal(browser, base) {
  const page = await appgen_start(browser, base);
  const menu = await to_selection(page);
  await page.keyboard.type('5');
  await wait_screen(page, 'the "5" echoed', (s) => cursor_at(46, 20)(s) && s.rows[19][44] === '5');
  await page.keyboard.press('Enter');
  // Refused without a word: the menu drawn again as it first stood.
  await wait_screen(page, 'the menu as before after a refused choice',
    (s) => cursor_at(45, 20)(s) && s.rows.every((r, i) => r === menu.rows[i]));
  await type_line(page, '4');
  await wait_screen(page, 'the farewell', (s) => s.rows[0].startsWith("What!? You're not going to apply!? Oh well..."));
  check(await exit_status(page) === 0, 'the farewell did not end with status 0');
  check(await page.$eval('#download', (a) => a.hidden), 'a file is offered after the farewell');
  no_problems(page);
  await page.close();
}

// The artist form: each field's place, what is typed there, and the file it makes.
const ARTIST_WALK = [
  [11, 4, 'Verdigris'], [14, 5, 'Ann Example'], [10, 6, '555-0100'], [10, 7, '555-0199'],
  [19, 8, 'Springfield'], [20, 9, '14400'], [36, 6, '5'], [36, 7, '9'],
  [23, 11, 'y'], [35, 12, '3'], [37, 13, 'y'], [20, 14, 'The Palette'],
  [61, 4, 'n'], [67, 10, 'n'],
  [15, 17, 'The Board'], [10, 18, 'Sys Op'], [35, 18, '555'],
  [54, 17, 'Other Board'], [49, 18, 'Op Two'], [74, 18, '556'],
  [4, 21, 'I draw.'], [4, 22, ''], [4, 23, ''], [4, 24, 'Thanks.'],
];
const ARTIST_FILE = [
  '---------- KEP\xF9YR Artist Application', '', '---------- Personal info',
  'Handle: Verdigris', 'Real name: Ann Example', 'Voice #: 555-0100', 'Data #: 555-0199',
  'City/State/Zip: Springfield', 'Modem: 14400', 'Years BBSing: 5', 'Years computing: 9',
  '', '---------- Applying for ANSi artist position', 'ANSi experience: 3 years',
  'Currently a member of: The Palette',
  '', '---------- References', 'BBS Ref #1: The Board', 'SysOp: Sys Op', 'Area Code: 555',
  'BBS Ref #2: Other Board', 'SysOp: Op Two', 'Area Code: 556',
  '---------- Reasons for wanting to join KEP\xF9YR', 'I draw.', '', '', 'Thanks.',
].map((line) => line + '\r\n').join('');

async function appgen_artist(browser, base) {
  const page = await appgen_start(browser, base);
  const downloads = path.join(scratch, 'downloads');
  fs.mkdirSync(downloads, { recursive: true });
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });

  await to_selection(page);
  await type_line(page, '1');
  for (const [column, row, answer] of ARTIST_WALK) {
    await wait_screen(page, `the cursor at the field at ${column},${row}`, cursor_at(column, row));
    await type_line(page, answer);
  }
  await wait_screen(page, 'the closing screen', shows('Thanks for applying'));
  check(await exit_status(page) === 0, 'the closing screen did not end with status 0');
  check(await page.$eval('#download', (a) => !a.hidden && a.download === 'artist.app'), 'artist.app is not offered');
  await page.click('#download');
  const file = path.join(downloads, 'artist.app');
  const until = Date.now() + 10000;
  while (!fs.existsSync(file) && Date.now() < until) await sleep(50);
  check(fs.existsSync(file), 'artist.app was not downloaded');
  const got = fs.readFileSync(file);
  const want = Buffer.from(ARTIST_FILE, 'latin1');
  check(got.equals(want), `artist.app differs:\n${JSON.stringify(got.toString('latin1'))}\nwanted\n${JSON.stringify(ARTIST_FILE)}`);
  no_problems(page);
  await page.close();
}

async function appgen_break(browser, base) {
  const page = await appgen_start(browser, base);
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  check(await exit_status(page) === 255, 'Ctrl-C did not end with status 255');
  const seen = await terminal(page);
  check(seen.rows[11].substring(20, 22) === '^C', `no ^C at the cursor: "${seen.rows[11]}"`);
  no_problems(page);
  await page.close();
}

// ---- the run ----

const TESTS = [
  ['memberlist: canvas equals the captured frames at ratios 1 and 2', memberlist_frames],
  ['memberlist: frames keep up with the clock', memberlist_pacing],
  ['memberlist: modifier keys, Alt+Enter, a key, playing again', memberlist_keys],
  ['appgen: title, extended key, refused choice, farewell', appgen_title_and_refusal],
  ['appgen: artist form walked and downloaded byte for byte', appgen_artist],
  ['appgen: Ctrl-C ends with status 255', appgen_break],
];

let passed = 0;
let failed = 0;
let server = null;
let browser = null;
try {
  const served = await start_server(site);
  server = served.server;
  const base = `http://127.0.0.1:${served.port}`;
  browser = await launch();
  const only = process.env.BROWSER_TESTS;  // a part of a name, to run fewer
  for (const [name, test] of TESTS) {
    if (only && !name.includes(only)) continue;
    const started = Date.now();
    try {
      await test(browser, base);
      ++passed;
      console.log(`ok     ${name} (${Date.now() - started} ms)`);
    } catch (e) {
      ++failed;
      console.log(`FAILED ${name}\n       ${String(e.message || e).split('\n').join('\n       ')}`);
    }
  }
} catch (e) {
  ++failed;
  console.log(`FAILED setting up: ${e.message || e}`);
} finally {
  if (browser) await browser.close();
  if (server) process.kill(server.pid);
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
