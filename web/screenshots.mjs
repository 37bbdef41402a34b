// The pictures of the web pages in docs/, taken by the browser the tests
// drive: the landing page; appgen's title at 1920x1080, a form being filled
// in on a phone and the closing screen with the file offered; the intro held
// at a frame while its logo's colours cycle.
//
//   node screenshots.mjs SITE_DIR OUT_DIR
import path from 'node:path';
import { launch, open_page, sleep, start_server, stop_server } from './tests/browser.mjs';

const [site, out] = process.argv.slice(2);
if (!site || !out) {
  console.error('usage: node screenshots.mjs SITE_DIR OUT_DIR');
  process.exit(2);
}

async function wait_cursor(page, column, row) {
  await page.waitForFunction((c, r) => {
    const b = window.term.buffer.active;
    return b.cursorX + 1 === c && b.cursorY + 1 === r;
  }, { polling: 30, timeout: 5000 }, column, row);
}

const { server, port } = await start_server(site);
const base = `http://127.0.0.1:${port}`;
const browser = await launch();
try {
  const landing = await open_page(browser, `${base}/`, { width: 900, height: 640, deviceScaleFactor: 1 });
  await landing.screenshot({ path: path.join(out, 'web-landing.png'), fullPage: true });

  // The title on a large screen, a form typed into on a phone held upright
  // (after "Tap to type"), and the end with the file offered.
  const appgen = await open_page(browser, `${base}/appgen/`, { width: 1920, height: 1080, deviceScaleFactor: 1 });
  await wait_cursor(appgen, 21, 12);
  await sleep(300);
  await appgen.screenshot({ path: path.join(out, 'web-appgen-title.png') });

  const phone = await open_page(browser, `${base}/appgen/`,
    { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  await wait_cursor(phone, 21, 12);
  await phone.tap('#type');
  await phone.keyboard.press('Enter');
  await wait_cursor(phone, 45, 20);
  await phone.keyboard.type('2');
  await phone.keyboard.press('Enter');
  for (const [column, row, text] of [[11, 4, 'Night Owl'], [14, 5, 'Sam Sample'], [10, 6, '555-0134'],
    [10, 7, '555-0135'], [19, 8, 'Lakeside 55501']]) {
    await wait_cursor(phone, column, row);
    await phone.keyboard.type(text);
    await phone.keyboard.press('Enter');
  }
  await sleep(300);
  await phone.screenshot({ path: path.join(out, 'web-appgen-courier.png') });

  // An artist's application to its end, where the page offers the file.
  const closing = await open_page(browser, `${base}/appgen/`, { width: 1280, height: 800, deviceScaleFactor: 1 });
  await wait_cursor(closing, 21, 12);
  await closing.keyboard.press('Enter');
  await wait_cursor(closing, 45, 20);
  for (const answer of ['1', 'Verdigris', 'Ann Example', '555-0100', '555-0199', 'Springfield', '14400', '5', '9',
    'n', 'n', 'n', 'The Board', 'Sys Op', '555', 'Other Board', 'Op Two', '556', 'I draw.', '', '', '']) {
    await closing.keyboard.type(answer);
    await closing.keyboard.press('Enter');
  }
  await closing.waitForFunction(() => document.body.dataset.exitStatus === '0', { polling: 50, timeout: 10000 });
  await sleep(300);
  await closing.screenshot({ path: path.join(out, 'web-appgen-closing.png') });

  const intro = await open_page(browser, `${base}/memberlist/?hold=150`, { width: 800, height: 600, deviceScaleFactor: 1 });
  await intro.waitForFunction(() => document.getElementById('screen').dataset.frame === '150', { polling: 100, timeout: 30000 });
  await intro.screenshot({ path: path.join(out, 'web-memberlist.png') });
} finally {
  await browser.close();
  stop_server(server);
}
