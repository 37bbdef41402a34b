// appgen's page as visitors meet it: the screen's size and sharpness on
// each kind of screen, a phone with its on-screen keyboard, the keyboard and
// the clipboard, what the page says while loading and when appgen cannot
// start. run.mjs hands in what it shares with its own appgen tests.
import fs from 'node:fs';
import path from 'node:path';
import { serve_brotli } from '../appgen_load.mjs';
import { check, open_page, sleep } from './browser.mjs';
import { read_png } from './png.mjs';

// The VGA's 16 colours as the program paints them.
const VGA = ['000000', '0000aa', '00aa00', '00aaaa', 'aa0000', 'aa00aa', 'aa5500', 'aaaaaa',
  '555555', '5555ff', '55ff55', '55ffff', 'ff5555', 'ff55ff', 'ffff55', 'ffffff'];

const PHONE = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

export function appgen_page_tests(h) {
  const { terminal, wait_screen, cursor_at, shows, exit_status, to_selection, type_line, site } = h;
  const answers = h.ARTIST_WALK.map(([, , answer]) => answer);  // the artist form's walk, field by field

  const start = async (browser, url, viewport) => {
    const page = await open_page(browser, url, viewport);
    await wait_screen(page, 'the title', (s) => shows('Zero underground')(s) && cursor_at(21, 12)(s));
    return page;
  };
  const screen_box = (page) => page.$eval('#terminal .xterm-screen', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height, vw: window.innerWidth, sw: document.documentElement.scrollWidth };
  });
  const text = (page, selector) => page.$eval(selector, (e) => e.textContent.trim());
  // What a reader sees of it: hidden parts left out.
  const seen_text = (page, selector) => page.$eval(selector, (e) => e.innerText.replace(/\s+/g, ' ').trim());
  const visible = (page, selector) => page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    const s = getComputedStyle(e);
    return r.width > 0 && r.height > 0 && s.display !== 'none' && s.visibility !== 'hidden' &&
      r.left >= 0 && r.right <= window.innerWidth && r.top >= 0 && r.bottom <= window.innerHeight;
  });
  const focused = (page) => page.evaluate(() => {
    const e = document.activeElement;
    return e === window.term?.textarea ? 'terminal' : (e.id || e.tagName.toLowerCase());
  });
  // The hint says WANT (it follows what the terminal has drawn, so soon after).
  async function hint_is(page, want, where) {
    await page.waitForFunction((w) => document.getElementById('hint').textContent === w, { polling: 50, timeout: 2000 }, want)
      .catch(() => {});
    check(await text(page, '#hint') === want, `the hint at ${where} says "${await text(page, '#hint')}", not "${want}"`);
  }
  async function with_ctrl(page, key, options = {}) {
    await page.keyboard.down('Control');
    await page.keyboard.press(key, options);
    await page.keyboard.up('Control');
  }

  // The screen takes the largest whole number of device pixels per font
  // pixel that fits, centred with every column on view; where that is so,
  // every pixel of it is one of the VGA's colours (nothing blurred), and the
  // cells are 9 or 8 font pixels wide. At every size the blocks join.
  async function sizes(browser, base) {
    const cases = [
      // viewport, device pixels per font pixel, cell width in font pixels
      [{ width: 1920, height: 1080, deviceScaleFactor: 1 }, 2, 9],
      [{ width: 1280, height: 800, deviceScaleFactor: 1 }, 1, 9],
      [{ width: 2560, height: 1440, deviceScaleFactor: 1 }, 3, 9],
      [PHONE, 1, 9],
      [{ width: 320, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true }, 1, 8],
      // Not whole device pixels per font pixel: only fitting and filling the box.
      [{ width: 320, height: 640, deviceScaleFactor: 1 }, 0, 9],
      [{ width: 1536, height: 864, deviceScaleFactor: 1.25 }, 0, 9],
      [{ width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true }, 0, 9],
    ];
    for (const [viewport, pixel, cell] of cases) {
      const name = `${viewport.width}x${viewport.height} at ratio ${viewport.deviceScaleFactor}`;
      const page = await start(browser, `${base}/appgen/`, viewport);
      const box = await screen_box(page);
      const r = viewport.deviceScaleFactor;
      check(box.x >= 0 && box.x + box.w <= box.vw && box.sw <= box.vw,
        `${name}: the screen spans ${box.x}..${box.x + box.w} of ${box.vw} CSS pixels (page ${box.sw} wide)`);
      check(Math.abs(box.x - (box.vw - box.x - box.w)) <= 1, `${name}: the screen is not centred: ${box.x} left, ${box.vw - box.x - box.w} right`);
      const frame = await page.$eval('#screen', (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
      check(['x', 'y', 'w', 'h'].every((k) => Math.abs(frame[k] - box[k]) < 0.5),
        `${name}: the terminal takes ${JSON.stringify(box)} of its box ${JSON.stringify(frame)}`);
      const shot = read_png(Buffer.from(await page.screenshot({ type: 'png' })));
      // Scaled down below 9x16 cells of one pixel, seams may show (left alone).
      const scaled = box.w * r < 720 && pixel === 0;
      // Between two full blocks of one colour side by side or one above the
      // other, every pixel is that colour: no seam, blended or dark.
      const seen = await terminal(page);
      const at = (x, y) => shot.rgb.subarray((Math.floor(y) * shot.width + Math.floor(x)) * 3, (Math.floor(y) * shot.width + Math.floor(x)) * 3 + 3).toString('hex');
      const cw = (box.w * r) / 80;
      const ch = (box.h * r) / 25;
      let pairs = 0;
      for (let row = 0; row < 25; ++row) {
        for (let c = 0; c < 80; ++c) {
          if (seen.rows[row][c] !== '\u2588') continue;
          const cx = box.x * r + (c + 0.5) * cw;
          const cy = box.y * r + (row + 0.5) * ch;
          const colour = at(cx, cy);
          for (const [dx, dy] of [[1, 0], [0, 1]]) {
            if (scaled || seen.rows[row + dy]?.[c + dx] !== '\u2588' || at(cx + dx * cw, cy + dy * ch) !== colour) continue;
            ++pairs;
            for (let t = 0; t <= (dx ? cw : ch); ++t) {
              const got = at(cx + dx * t, cy + dy * t);
              check(got === colour, `${name}: #${got} between the blocks at ${c + 1},${row + 1} and ${c + 1 + dx},${row + 1 + dy} (#${colour})`);
            }
          }
        }
      }
      check(pairs > 100 || scaled, `${name}: only ${pairs} pairs of full blocks of one colour on the title`);
      // Each full block in the colour the program gave it, at its own place
      // on the screen: the picture is the screen's, not a part of it enlarged.
      if (!scaled) {
        const blocks = await page.evaluate(() => {
          const buffer = window.term.buffer.active;
          const found = [];
          for (let y = 0; y < 25; ++y) {
            for (let x = 0; x < 80; ++x) {
              const cell = buffer.getLine(y).getCell(x);
              if (cell.getChars() !== '\u2588') continue;
              if (cell.isFgRGB()) found.push([x, y, cell.getFgColor().toString(16).padStart(6, '0')]);
              else if (cell.isFgDefault()) found.push([x, y, 'aaaaaa']);
            }
          }
          return found;
        });
        for (const [c, row, colour] of blocks) {
          const got = at(box.x * r + (c + 0.5) * cw, box.y * r + (row + 0.5) * ch);
          check(got === colour, `${name}: the full block at ${c + 1},${row + 1} shows #${got}, not its #${colour}`);
        }
        check(blocks.length > 100, `${name}: only ${blocks.length} full blocks of a known colour on the title`);
      }
      if (pixel > 0) {
        check(Math.round(box.w * r) === 80 * cell * pixel && Math.round(box.h * r) === 25 * 16 * pixel,
          `${name}: the screen is ${box.w * r}x${box.h * r} device pixels, not ${80 * cell * pixel}x${400 * pixel}`);
        const left = Math.round(box.x * r);
        const top = Math.round(box.y * r);
        const others = new Map();
        for (let y = top; y < top + Math.round(box.h * r); ++y) {
          for (let x = left; x < left + Math.round(box.w * r); ++x) {
            const at = (y * shot.width + x) * 3;
            const hex = shot.rgb.subarray(at, at + 3).toString('hex');
            if (!VGA.includes(hex) && !others.has(hex)) others.set(hex, `${x},${y}`);
          }
        }
        check(others.size === 0, `${name}: ${others.size} colours on the screen that are none of the VGA's, as ` +
          [...others].slice(0, 5).map(([c, at]) => `#${c} at ${at}`).join(', '));
      } else {
        // The largest: scaled to the window's width, or a font 8 CSS pixels
        // larger (the next whole size) would not fit the window.
        // Height is what the hint and the controls leave.
        const font = box.h / 25;
        const vh = await page.evaluate(() => window.innerHeight - document.getElementById('hint').offsetHeight -
          document.getElementById('controls').offsetHeight);
        check(Math.abs(box.w - box.vw) < 1 || 45 * (font + 8) > box.vw || 25 * (font + 8) > vh,
          `${name}: the screen is ${box.w}x${box.h} CSS pixels, with room for a larger one`);
      }
      const want = viewport.hasTouch ? 'Tap to type, then: press any key' : 'Press any key';
      check(await text(page, '#hint') === want, `${name}: the hint on the title says "${await text(page, '#hint')}"`);
      // Right above the screen, in letters one can read.
      const by = await page.evaluate(() => {
        const hint = document.getElementById('hint');
        return { gap: document.getElementById('screen').getBoundingClientRect().top - hint.getBoundingClientRect().bottom,
          size: parseFloat(getComputedStyle(hint).fontSize) };
      });
      check(Math.abs(by.gap) < 1 && by.size >= 15, `${name}: the hint ends ${by.gap} px above the screen, in ${by.size} px letters`);
      h.no_problems(page);
      await page.close();
    }
  }

  // A phone held upright: all 80 columns on view, "Tap to type" focuses the
  // terminal (which brings up the keyboard), the typed text shows, and with
  // the visual viewport shrunk under the screen the cursor's row stays in it.
  async function phone(browser, base) {
    const page = await start(browser, `${base}/appgen/`, PHONE);
    const box = await screen_box(page);
    const cw = box.w / 80;
    for (let c = 0; c < 80; ++c) {
      check(box.x + c * cw >= 0 && box.x + (c + 1) * cw <= PHONE.width, `column ${c + 1} lies outside the viewport`);
    }
    check(await visible(page, '#type'), 'no "Tap to type" on view on a touch screen');
    check(await text(page, '#hint') === 'Tap to type, then: press any key', `the hint before typing says "${await text(page, '#hint')}"`);
    // The note speaks of taps and the on-screen keyboard, not of Tab keys.
    const note = await seen_text(page, '#note');
    check(/Tap to type/.test(note) && /Enter \(return\)/.test(note) && !/Tab\b/.test(note), `the note on a phone says "${note}"`);
    // The hint, the screen and the controls one after the other, no gap between.
    const stack = await page.evaluate(() => ['hint', 'screen', 'controls'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { top: r.top, bottom: r.bottom };
    }));
    check(Math.abs(stack[0].bottom - stack[1].top) < 1 && stack[2].top - stack[1].bottom < 8,
      `on a phone the hint ends at ${stack[0].bottom}, the screen spans ${stack[1].top}..${stack[1].bottom}, the controls start at ${stack[2].top}`);
    await page.tap('#keys summary');
    check(await visible(page, '#keys dl'), 'the key help is not on view on a phone');
    await page.tap('#keys summary');
    await page.tap('#type');
    check(await focused(page) === 'terminal', `"Tap to type" left the focus on ${await focused(page)}`);
    await page.keyboard.press('Enter');
    await wait_screen(page, 'the selection menu', cursor_at(45, 20));
    const at_menu = 'Fill in \u201cSelection\u201d at the blinking cursor, then Enter (return)';
    check(await text(page, '#hint') === at_menu, `the hint at the menu says "${await text(page, '#hint')}", not "${at_menu}"`);
    await type_line(page, '1');
    await wait_screen(page, 'the first field of the artist form', cursor_at(11, 4));
    const at_handle = 'Fill in \u201cHandle\u201d at the blinking cursor, then Enter (return)';
    await hint_is(page, at_handle, 'the first field');
    await page.keyboard.type(answers[0]);
    await wait_screen(page, 'the handle echoed', (s) => s.rows[3].substring(10, 10 + answers[0].length) === answers[0]);
    // On screen: the cells of the handle inside the viewport, lit in the echo's grey.
    const shot = read_png(Buffer.from(await page.screenshot({ type: 'png' })));
    const r = PHONE.deviceScaleFactor;
    const lit = (column, row) => {
      let n = 0;
      for (let y = Math.ceil((box.y + (row - 1) * (box.h / 25)) * r); y < (box.y + row * (box.h / 25)) * r; ++y) {
        for (let x = Math.ceil((box.x + (column - 1) * cw) * r); x < (box.x + column * cw) * r; ++x) {
          if (shot.rgb.subarray((y * shot.width + x) * 3, (y * shot.width + x) * 3 + 3).toString('hex') === 'aaaaaa') ++n;
        }
      }
      return n;
    };
    for (let c = 11; c < 11 + answers[0].length; ++c) {
      if (answers[0][c - 11] !== ' ') check(lit(c, 4) > 4, `the typed letter at column ${c}, row 4 is not on the screen`);
    }

    // The keyboard up: a visual viewport shorter than the page.
    const shrink = (height) => page.evaluate((hh) => {
      Object.defineProperty(window.visualViewport, 'height', { configurable: true, get: () => hh });
      window.visualViewport.dispatchEvent(new Event('resize'));
    }, height);
    const cursor_row = () => page.evaluate(() => {
      const r = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
      const row = (r.height / 25);
      return { top: r.top + window.term.buffer.active.cursorY * row, bottom: r.top + (window.term.buffer.active.cursorY + 1) * row };
    });
    await shrink(500);
    let row = await cursor_row();
    check(row.top >= 0 && row.bottom <= 500, `with the visual viewport at 390x500 the cursor's row lies at ${row.top}..${row.bottom}`);
    // Lower down the form, with less room than the screen takes.
    await shrink(150);
    await page.keyboard.press('Enter');
    for (const answer of answers.slice(1, -1)) await type_line(page, answer);
    await wait_screen(page, 'the last field of the artist form', cursor_at(4, 24));
    await sleep(100);
    row = await cursor_row();
    check(row.top >= 0 && row.bottom <= 150, `with the visual viewport at 390x150 the cursor's row 24 lies at ${row.top}..${row.bottom}`);
    await shrink(844);
    await sleep(100);
    check(await page.$eval('#screen', (e) => e.style.transform) === '', 'the screen stays moved with the keyboard gone');
    await page.keyboard.press('Enter');
    check(await exit_status(page) === 0, 'the application on the phone did not end with status 0');
    check(await page.$eval('#type', (b) => b.hidden), '"Tap to type" still offered after the end');
    h.no_problems(page);
    await page.close();
  }

  // The screen is one picture, with no text of its own at the terminal's
  // small sizes; screen readers get its rows as text, the typed answer
  // among them. Without WebGL the terminal draws its rows as text instead.
  async function picture(browser, base) {
    const page = await start(browser, `${base}/appgen/`, PHONE);
    const drawn = await page.evaluate(() => ({
      canvas: !!document.querySelector('#terminal .xterm-screen canvas'),
      text: document.querySelector('#terminal .xterm-rows')?.textContent.trim() ?? '',
    }));
    check(drawn.canvas && drawn.text === '', `the screen is not one picture: canvas ${drawn.canvas}, rows "${drawn.text.slice(0, 40)}"`);
    // The text reaches the accessibility tree a moment after the picture.
    const spoken = async (text) => {
      let names = [];
      for (const until = Date.now() + 3000; Date.now() < until; await sleep(100)) {
        names = [];
        const walk = (node) => { if (node.name) names.push(node.name); for (const c of node.children || []) walk(c); };
        walk(await page.accessibility.snapshot());
        if (names.some((n) => n.includes(text))) return '';
      }
      return JSON.stringify(names.slice(0, 10));
    };
    let missing_text = await spoken('Zero underground Radical Kreators');
    check(missing_text === '', `the title's text is not there for screen readers, only ${missing_text}`);
    await page.tap('#type');
    await page.keyboard.press('Enter');
    await wait_screen(page, 'the selection menu', cursor_at(45, 20));
    await type_line(page, '1');
    await wait_screen(page, 'the first field of the artist form', cursor_at(11, 4));
    await page.keyboard.type(answers[0]);
    await wait_screen(page, 'the handle echoed', (s) => s.rows[3].includes(answers[0]));
    missing_text = await spoken(answers[0]);
    check(missing_text === '', `the typed "${answers[0]}" is not there for screen readers, only ${missing_text}`);
    h.no_problems(page);
    await page.close();

    const plain = await browser.newPage();
    plain.problems = [];
    plain.on('pageerror', (e) => plain.problems.push('uncaught: ' + e.message));
    await plain.evaluateOnNewDocument(() => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
      };
    });
    await plain.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
    await plain.goto(`${base}/appgen/`, { waitUntil: 'load' });
    await wait_screen(plain, 'the title without WebGL', (s) => shows('Zero underground')(s) && cursor_at(21, 12)(s));
    const rows = await plain.$eval('#terminal', (e) => e.querySelector('.xterm-rows')?.textContent ?? '');
    check(rows.includes('Zero underground Radical Kreators'), 'without WebGL the terminal does not draw its rows as text');
    check(plain.problems.length === 0, `without WebGL: ${plain.problems.join('; ')}`);
    await plain.close();
  }

  // Tab leaves the terminal for the controls without reaching the program;
  // once the program has ended the terminal lets go of the keyboard, its
  // cursor is hidden and the download link has the focus and is reached by Tab.
  async function keyboard(browser, base) {
    const page = await start(browser, `${base}/appgen/`);
    const title = await terminal(page);
    check(await focused(page) === 'terminal', `the page starts with the focus on ${await focused(page)}`);
    await page.keyboard.press('Tab');
    check(await focused(page) === 'fullscreen', `Tab from the terminal went to ${await focused(page)}`);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    check(await focused(page) === 'terminal', `Shift+Tab went back to ${await focused(page)}`);
    const after = await terminal(page);
    check(after.rows.every((r, i) => r === title.rows[i]), 'Tab reached the program: the title went');

    // The key help opens from the keyboard.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    check(await focused(page) === 'summary', `the second Tab went to ${await focused(page)}, not the key help`);
    await page.keyboard.press('Enter');
    check(await page.$eval('#keys', (d) => d.open), 'Enter on "Keyboard help" did not open the help');
    check(await visible(page, '#keys dl'), 'the key help is not on view when open');
    await page.keyboard.press('Enter');
    await page.focus('#terminal textarea');

    await to_selection(page);
    await hint_is(page, 'Fill in \u201cSelection\u201d at the blinking cursor, then press Enter', 'the menu');
    await type_line(page, '1');
    await hint_is(page, 'Fill in \u201cHandle\u201d at the blinking cursor, then press Enter', 'the first field');
    const note = await seen_text(page, '#note');
    check(/Tab and Shift\+Tab/.test(note) && !/Tap to type/.test(note), `the note with a keyboard says "${note}"`);
    for (const answer of answers) await type_line(page, answer);
    check(await exit_status(page) === 0, 'the application did not end with status 0');
    await page.waitForFunction(() => document.activeElement?.id === 'download', { polling: 50, timeout: 5000 })
      .catch(() => {});
    check(await focused(page) === 'download', `at the end the focus is on ${await focused(page)}, not the download link`);
    check(await page.evaluate(() => window.term._core.coreService.isCursorHidden), 'the cursor still shows after the end');
    const ended = await terminal(page);
    await page.keyboard.type('x');
    await page.focus('#terminal textarea').catch(() => {});
    await page.keyboard.type('y');
    const later = await terminal(page);
    check(later.rows.every((r, i) => r === ended.rows[i]), 'keys typed after the end changed the screen');
    // From the top of the page, Tab alone reaches the link.
    await page.evaluate(() => document.activeElement.blur());
    let reached = false;
    for (let i = 0; i < 12 && !reached; ++i) {
      await page.keyboard.press('Tab');
      reached = await focused(page) === 'download';
    }
    check(reached, 'Tab from the top of the page never reached the download link');
    check(await text(page, '#hint') === 'Your application is ready to download', `the hint at the end says "${await text(page, '#hint')}"`);
    h.no_problems(page);
    await page.close();
  }

  // Ctrl+V and Shift+Insert paste, Ctrl+C copies a selection and leaves the
  // program running; the line editor's Ctrl keys are the program's.
  async function clipboard(browser, base) {
    const page = await start(browser, `${base}/appgen/`);
    const origin = new URL(base).origin;
    await browser.defaultBrowserContext().overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await to_selection(page);
    await page.evaluate(() => navigator.clipboard.writeText('1'));
    await with_ctrl(page, 'KeyV', { commands: ['paste'] });
    await wait_screen(page, 'the "1" pasted by Ctrl+V', (s) => s.rows[19][44] === '1' && cursor_at(46, 20)(s));
    await page.keyboard.down('Shift');
    await page.keyboard.press('Insert', { commands: ['paste'] });
    await page.keyboard.up('Shift');
    await wait_screen(page, 'the "1" pasted by Shift+Insert', (s) => s.rows[19].substring(44, 46) === '11' && cursor_at(47, 20)(s));
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await wait_screen(page, 'the first field of the artist form', cursor_at(11, 4));

    // Ctrl-S and Backspace take one, Ctrl-D and Ctrl-F bring back, Ctrl-A clears.
    await page.keyboard.type('abcd');
    await page.keyboard.press('Backspace');
    await with_ctrl(page, 'KeyS');
    await wait_screen(page, 'Backspace and Ctrl-S removing two', (s) => s.rows[3].substring(10, 14) === 'ab  ' && cursor_at(13, 4)(s));
    await with_ctrl(page, 'KeyD');
    await wait_screen(page, 'Ctrl-D bringing one back', (s) => s.rows[3].substring(10, 13) === 'abc' && cursor_at(14, 4)(s));
    await with_ctrl(page, 'KeyF');
    await wait_screen(page, 'Ctrl-F bringing the rest back', (s) => s.rows[3].substring(10, 14) === 'abcd' && cursor_at(15, 4)(s));
    await with_ctrl(page, 'KeyA');
    await wait_screen(page, 'Ctrl-A clearing the line', (s) => s.rows[3].substring(10, 14) === '    ' && cursor_at(11, 4)(s));
    check(await page.evaluate(() => String(window.getSelection())) === '', 'Ctrl-A selected the page');

    await page.evaluate(() => window.term.select(0, 3, 8));  // "Handle: " on row 4
    const selected = await page.evaluate(() => window.term.getSelection());
    await with_ctrl(page, 'KeyC', { commands: ['copy'] });
    await sleep(200);
    check(await page.evaluate(() => navigator.clipboard.readText()) === selected,
      `Ctrl+C with "${selected}" selected left "${await page.evaluate(() => navigator.clipboard.readText())}" on the clipboard`);
    check(await page.evaluate(() => document.body.dataset.exitStatus) === undefined, 'Ctrl+C with a selection ended appgen');
    await page.evaluate(() => window.term.clearSelection());
    await with_ctrl(page, 'KeyC');
    check(await exit_status(page) === 255, 'Ctrl+C without a selection did not end appgen with status 255');
    h.no_problems(page);
    await page.close();
  }

  // While the program loads: a box of the final size with a loading line in
  // it, nothing moving when the program arrives, and keys typed meanwhile
  // delivered in order.
  async function loading(browser, base) {
    const page = await browser.newPage();
    page.problems = [];
    page.on('pageerror', (e) => page.problems.push('uncaught: ' + e.message));
    await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
    await page.setRequestInterception(true);
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    page.on('request', async (request) => {
      if (request.url().endsWith('/appgen.wasm')) await held;
      request.continue();
    });
    await page.evaluateOnNewDocument(() => {
      window.shifts = 0;
      new PerformanceObserver((list) => { for (const e of list.getEntries()) window.shifts += e.value; })
        .observe({ type: 'layout-shift', buffered: true });
    });
    await page.goto(`${base}/appgen/`, { waitUntil: 'domcontentloaded' });
    const box = () => page.$eval('#screen', (e) => JSON.stringify(e.getBoundingClientRect()));
    const before = await box();
    check(await visible(page, '#loading'), 'no loading line while the program loads');
    check(/Loading/.test(await text(page, '#loading')), `the loading line says "${await text(page, '#loading')}"`);
    await page.keyboard.press('Enter');  // past the title
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Early');
    await sleep(300);
    release();
    await wait_screen(page, 'the keys typed while loading, in the first field', (s) => s.rows[3].substring(10, 15) === 'Early' && cursor_at(16, 4)(s), 10000);
    check(await page.$eval('#loading', (e) => e.hidden), 'the loading line stays after the program has started');
    check(await box() === before, `the screen's box moved or grew: ${before} became ${await box()}`);
    const shifts = await page.evaluate(() => window.shifts);
    check(shifts === 0, `the page's layout shifted by ${shifts}`);
    h.no_problems(page);
    await page.close();
  }

  // Whatever keeps appgen from starting is said in the screen's box.
  async function failures(browser, base) {
    const cases = [
      ['no WebAssembly', `${base}/appgen/`, (p) => p.evaluateOnNewDocument(() => { delete window.WebAssembly; }), /runs no WebAssembly/],
      ['appgen.wasm missing', `${base}/appgen/`, (p) => missing(p, '/appgen.wasm'), /appgen\.wasm\) did not load/],
      ['appgen.js missing', `${base}/appgen/`, (p) => missing(p, '/appgen.js'), /appgen\.js\) did not load/],
      ['xterm.mjs missing', `${base}/appgen/`, (p) => missing(p, '/xterm.mjs'), /terminal or page script\) did not load/],
      ['addon-webgl.mjs missing', `${base}/appgen/`, (p) => missing(p, '/addon-webgl.mjs'), /terminal or page script\) did not load/],
      ['opened as a file', 'file://' + path.resolve(site, 'appgen/index.html'), null, /Opened as a file.*over HTTP/],
      ['JavaScript off', `${base}/appgen/`, (p) => p.setJavaScriptEnabled(false), /runs on JavaScript, which is off/],
    ];
    check(fs.existsSync(path.join(site, 'appgen/index.html')), 'no appgen page in the site');
    for (const [name, url, before, sentence] of cases) {
      const page = await browser.newPage();
      await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
      if (before) await before(page);
      await page.goto(url, { waitUntil: 'load' });
      const selector = name === 'JavaScript off' ? '#screen .nojs' : '#loading.failed';
      await page.waitForSelector(selector, { timeout: 5000 }).catch(() => {});
      const said = await page.$eval(selector, (e) => e.textContent).catch(() => '(nothing)');
      check(sentence.test(said), `${name}: the page says "${said}"`);
      check(await visible(page, selector), `${name}: the sentence is not on view`);
      const hinted = await text(page, '#hint');
      check(!/load|press|type/i.test(hinted), `${name}: the hint above says "${hinted}"`);
      await page.close();
    }
  }

  // The fullscreen control goes in and out of fullscreen, the screen
  // fitted to the window each time, and again when the window changes size.
  async function fullscreen(browser, base) {
    const page = await start(browser, `${base}/appgen/`, { width: 1280, height: 800, deviceScaleFactor: 1 });
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null, { polling: 50, timeout: 5000 });
    await sleep(200);  // the change is told at the next frame
    check(await text(page, '#fullscreen') === 'Leave fullscreen', `in fullscreen the control says "${await text(page, '#fullscreen')}"`);
    let box = await screen_box(page);
    check(box.x >= 0 && box.x + box.w <= box.vw, `in fullscreen the screen spans ${box.x}..${box.x + box.w} of ${box.vw}`);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement === null, { polling: 50, timeout: 5000 });
    await sleep(200);
    check(await text(page, '#fullscreen') === 'Fullscreen', `out of fullscreen the control says "${await text(page, '#fullscreen')}"`);
    box = await screen_box(page);
    check(box.x >= 0 && box.x + box.w <= box.vw, `out of fullscreen the screen spans ${box.x}..${box.x + box.w} of ${box.vw}`);
    // A new window size gets a new plan: 1920x1080 holds cells of 18x32.
    await page.setViewport({ width: 1920, height: 1080, deviceScaleFactor: 1 });
    await page.waitForFunction(() => document.querySelector('#terminal .xterm-screen').getBoundingClientRect().width === 1440,
      { polling: 50, timeout: 5000 }).catch(() => {});
    box = await screen_box(page);
    const frame = await page.$eval('#screen', (e) => { const r = e.getBoundingClientRect(); return { w: r.width, h: r.height }; });
    check(box.w === 1440 && box.h === 800 && frame.w === 1440 && frame.h === 800,
      `at 1920x1080 the terminal is ${box.w}x${box.h} in a box of ${frame.w}x${frame.h}, not 1440x800`);
    // The keys still go to the program.
    await page.focus('#terminal textarea');
    await to_selection(page);
    h.no_problems(page);
    await page.close();
  }

  // From a server sending the site's files brotli-compressed, the whole
  // page (its program, terminal, font and scripts) is at most 300 KB.
  async function weight(browser) {
    const served = await serve_brotli(site);
    try {
      const page = await browser.newPage();
      const cdp = await page.createCDPSession();
      await cdp.send('Network.enable');
      await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
      const seen = new Map();
      cdp.on('Network.responseReceived', (e) => seen.set(e.requestId, e.response.url));
      const sizes = new Map();
      cdp.on('Network.loadingFinished', (e) => sizes.set(seen.get(e.requestId), e.encodedDataLength));
      await page.goto(`http://127.0.0.1:${served.port}/appgen/`, { waitUntil: 'networkidle0' });
      await wait_screen(page, 'the title', shows('Zero underground'));
      const total = [...sizes.values()].reduce((a, b) => a + b, 0);
      const list = [...sizes].map(([u, n]) => `${path.basename(new URL(u).pathname) || 'index.html'} ${(n / 1024).toFixed(1)} KB`).join(', ');
      check(sizes.size >= 7, `only ${sizes.size} files were loaded: ${list}`);
      check(total <= 300 * 1024, `the page transferred ${(total / 1024).toFixed(1)} KB, more than 300: ${list}`);
      await page.close();
    } finally {
      served.server.close();
    }
  }

  async function missing(page, suffix) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (new URL(request.url()).pathname.endsWith(suffix)) request.respond({ status: 404, body: 'not here' });
      else request.continue();
    });
  }

  return [
    ['appgen page: the screen at the largest whole pixels that fit, sharp and centred', sizes],
    ['appgen page: a phone, "Tap to type", the cursor row above the keyboard', phone],
    ['appgen page: the screen as one picture, its text for screen readers, text without WebGL', picture],
    ['appgen page: Tab between screen and controls, the end hands the keyboard to the download link', keyboard],
    ['appgen page: paste, copy, and the line editor keeping its Ctrl keys', clipboard],
    ['appgen page: a box of its final size while loading, keys typed meanwhile kept', loading],
    ['appgen page: a sentence for each way appgen cannot start', failures],
    ['appgen page: the fullscreen control and a window that changes size', fullscreen],
    ['appgen page: at most 300 KB transferred with brotli', weight],
  ];
}
