// Both programs' pages in a real browser: Debian's chromium driven by
// puppeteer-core, the site served from 127.0.0.1 on a port the system picks.
// memberlist's canvas is compared pixel by pixel with memberlist-capture's
// frames; appgen is typed into through the page's terminal and read back from
// the terminal's own buffer.
//
//   node run.mjs SITE_DIR MEMBERLIST_CAPTURE
//
// Ends with "N passed, N failed"; the exit status is 1 when any failed.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { check, launch, open_page, sleep, start_server, stop_server } from './browser.mjs';
import { intro_site_tests } from './intro_site.mjs';
import { read_png } from './png.mjs';
import { appgen_page_tests } from './appgen_page.mjs';

const [site, capture] = process.argv.slice(2);
if (!site || !capture) {
  console.error('usage: node run.mjs SITE_DIR MEMBERLIST_CAPTURE');
  process.exit(2);
}
if (!fs.existsSync(capture)) {
  console.error(`${capture} is missing: build the native programs first (make build)`);
  console.log('0 passed, 1 failed');
  process.exit(1);
}
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'browser-tests-'));

function no_problems(page) {
  check(page.problems.length === 0, 'the page reported errors:\n  ' + page.problems.join('\n  '));
}

// ---- memberlist ----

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
  return read_png(fs.readFileSync(file));
}

// What the page shows, as the browser composites it at its device pixels,
// read at the middle of each of the 320x200 source pixels.
async function shown_at_source_pixels(page, ratio) {
  const box = await page.$eval('#screen', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  });
  const shot = read_png(Buffer.from(await page.screenshot({ type: 'png' })));
  const left = Math.round(box.x * ratio);
  const top = Math.round(box.y * ratio);
  const w = Math.round(box.w * ratio);
  const h = Math.round(box.h * ratio);
  const rgb = Buffer.alloc(320 * 200 * 3);
  for (let y = 0; y < 200; ++y) {
    const sy = top + Math.floor(((y + 0.5) * h) / 200);
    for (let x = 0; x < 320; ++x) {
      const sx = left + Math.floor(((x + 0.5) * w) / 320);
      shot.rgb.copy(rgb, (y * 320 + x) * 3, (sy * shot.width + sx) * 3, (sy * shot.width + sx) * 3 + 3);
    }
  }
  return { w, h, rgb };
}

const frame_number = (page) => page.$eval('#screen', (c) => Number(c.dataset.frame));

async function memberlist_frames(browser, base) {
  // Stars alone, the logo zooming in, cycling, the member list, the next repetition.
  const frames = [20, 40, 150, 600, 1200];
  for (const ratio of [1, 2]) {
    for (const n of frames) {
      const page = await open_page(browser, `${base}/memberlist/?hold=${n}`,
        { width: 800, height: 600, deviceScaleFactor: ratio });
      // The window grown by the bar of controls below the picture, so the picture takes 800x600.
      const bar = await page.$eval('#bar', (b) => b.offsetHeight);
      await page.setViewport({ width: 800, height: 600 + bar, deviceScaleFactor: ratio });
      await page.waitForFunction((want) => Number(document.getElementById('screen').dataset.frame) >= want,
        { polling: 100, timeout: 60000 }, n);
      check(await frame_number(page) === n, `?hold=${n} held frame ${await frame_number(page)}`);
      const shown = await shown_at_source_pixels(page, ratio);
      check(shown.w === 800 * ratio && shown.h === 600 * ratio,
        `at ratio ${ratio} the picture takes ${shown.w}x${shown.h} pixels`);
      const got = shown.rgb;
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
  check(rate > 70.086 * 0.7 && rate < 70.086 * 1.1, `${(f1 - f0)} frames in ${(t1 - t0).toFixed(0)} ms: ${rate.toFixed(1)} a second`);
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

async function memberlist_hidden(browser, base) {
  const page = await open_page(browser, `${base}/memberlist/`);
  await page.waitForFunction(() => Number(document.getElementById('screen').dataset.frame) > 10, { polling: 100 });
  const other = await browser.newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.hidden, { polling: 50, timeout: 5000 });
  const hidden_at = await frame_number(page);
  await sleep(1000);
  const hidden_later = await frame_number(page);
  check(hidden_later - hidden_at <= 1, `frames went on while hidden: ${hidden_at} to ${hidden_later}`);
  await page.bringToFront();
  await page.waitForFunction(() => !document.hidden, { polling: 50, timeout: 5000 });
  const t0 = Date.now();
  await sleep(500);
  const shown = await frame_number(page);
  const elapsed = Date.now() - t0;
  // Resumed where it was: the second away is not made up for.
  check(shown > hidden_later && shown - hidden_later < ((elapsed + 250) * 70.086) / 1000,
    `after ${elapsed} ms back the frame went from ${hidden_later} to ${shown}`);
  await other.close();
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

// Between two full blocks side by side or one above the other, no pixel of
// the black background shows: the screen's block letters join as on a VGA.
async function blocks_join(page) {
  const seen = await terminal(page);
  const box = await page.$eval('#terminal .xterm-screen', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  });
  const shot = read_png(Buffer.from(await page.screenshot({ type: 'png' })));
  const cw = box.w / 80;
  const ch = box.h / 25;
  const black = (x, y) => {
    const at = (Math.floor(y) * shot.width + Math.floor(x)) * 3;
    return shot.rgb[at] + shot.rgb[at + 1] + shot.rgb[at + 2] === 0;
  };
  let pairs = 0;
  for (let r = 0; r < 25; ++r) {
    for (let c = 0; c < 80; ++c) {
      if (seen.rows[r][c] !== '\u2588') continue;
      const cx = box.x + (c + 0.5) * cw;
      const cy = box.y + (r + 0.5) * ch;
      if (seen.rows[r][c + 1] === '\u2588') {
        ++pairs;
        for (let x = cx; x < cx + cw; ++x) check(!black(x, cy), `a gap between the blocks at ${c + 1},${r + 1} and ${c + 2},${r + 1}`);
      }
      if (r < 24 && seen.rows[r + 1][c] === '\u2588') {
        ++pairs;
        for (let y = cy; y < cy + ch; ++y) check(!black(cx, y), `a gap between the blocks at ${c + 1},${r + 1} and ${c + 1},${r + 2}`);
      }
    }
  }
  check(pairs > 100, `only ${pairs} pairs of full blocks on the title screen`);
}

async function appgen_title_and_refusal(browser, base) {
  const page = await appgen_start(browser, base);
  await blocks_join(page);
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
  ['memberlist: the page shows the captured frames at device-pixel ratios 1 and 2', memberlist_frames],
  ['memberlist: frames keep up with the clock', memberlist_pacing],
  ['memberlist: modifier keys, Alt+Enter, a key, playing again', memberlist_keys],
  ['memberlist: a hidden page pauses and resumes where it was', memberlist_hidden],
  ['appgen: title with joined blocks, extended key, refused choice, farewell', appgen_title_and_refusal],
  ['appgen: artist form walked and downloaded byte for byte', appgen_artist],
  ['appgen: Ctrl-C ends with status 255', appgen_break],
  ...intro_site_tests(site),
  ...appgen_page_tests({ terminal, wait_screen, cursor_at, shows, exit_status, to_selection, type_line, no_problems, site,
    ARTIST_WALK }),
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
  if (server) stop_server(server);
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
