// memberlist's page as a visitor meets it (held frames, paints, browser keys,
// touch, the controls, failures said in a sentence) and the site around both
// pages (the landing page, what each page shares, the 404 page, the
// precompressed files a static host sends).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { check, open_page, sleep } from './browser.mjs';
import { serve } from '../serve.mjs';

const frame_of = (page) => page.$eval('#screen', (c) => Number(c.dataset.frame));
const ended = (page) => page.$eval('#ended', (e) => !e.hidden);
const uncaught = (page) => page.problems.filter((p) => p.startsWith('uncaught'));

async function playing(page, after = 10) {
  await page.waitForFunction((n) => Number(document.getElementById('screen').dataset.frame) > n,
    { polling: 50, timeout: 20000 }, after);
}

// Still playing: frames go on and the end has not come.
async function still_playing(page, what) {
  const before = await frame_of(page);
  await sleep(400);
  const after = await frame_of(page);
  check(!(await ended(page)) && after > before, `${what} ended or stopped the intro (frame ${before} to ${after})`);
}

// A key on a held frame ends the intro like any other, and the page offers to play it again.
async function held_frame_ends(browser, base) {
  const page = await open_page(browser, `${base}/memberlist/?hold=150`);
  await page.waitForFunction(() => document.getElementById('screen').dataset.frame === '150',
    { polling: 100, timeout: 30000 });
  await sleep(500);
  check(await frame_of(page) === 150, `the held frame moved on to ${await frame_of(page)}`);
  await page.keyboard.press('x');
  try {
    await page.waitForFunction(() => !document.getElementById('ended').hidden, { polling: 100, timeout: 10000 });
  } catch {
    throw new Error('a key on the held frame 150 did not bring "Play again" within 10 s');
  }
  check(await page.$eval('#again', (b) => document.activeElement === b && b.textContent === 'Play again'),
    '"Play again" is not the focused control after the end');
  // The link made at the end is to the frame the intro ended on.
  check((await page.$eval('#link', (a) => a.getAttribute('href'))).endsWith('?hold=150'),
    'the link to this frame does not hold frame 150');
  if (page.problems.length) throw new Error(page.problems.join('\n'));
  await page.close();
}

// Every picture drawn into the canvas is drawn in one of the page's animation
// frames, at most one each; and the intro goes on at its own rate meanwhile.
async function paints_on_animation_frames(browser, base) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push('uncaught: ' + e.message));
  await page.evaluateOnNewDocument(() => {
    const seen = { frames: 0, draws: 0, outside: 0, most_in_one: 0, shown: [] };
    window.paint_record = seen;
    let in_frame = false;
    let in_this = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => request((t) => {
      ++seen.frames;
      in_frame = true;
      in_this = 0;
      try {
        callback(t);
      } finally {
        in_frame = false;
      }
    });
    const draw = CanvasRenderingContext2D.prototype.drawImage;
    CanvasRenderingContext2D.prototype.drawImage = function (...args) {
      if (this.canvas.id === 'screen') {
        ++seen.draws;
        if (!in_frame) ++seen.outside;
        seen.most_in_one = Math.max(seen.most_in_one, ++in_this);
        seen.shown.push(Number(this.canvas.dataset.frame));
      }
      return draw.apply(this, args);
    };
  });
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(`${base}/memberlist/`, { waitUntil: 'load' });
  await playing(page);
  const a = await page.evaluate(() => ({ ...window.paint_record, shown: window.paint_record.shown.length }));
  const f0 = await frame_of(page);
  await sleep(3000);
  const b = await page.evaluate(() => ({ ...window.paint_record }));
  const f1 = await frame_of(page);
  const frames = b.frames - a.frames;
  const draws = b.draws - a.draws;
  const shown = b.shown.slice(a.shown);
  check(b.outside === 0, `${b.outside} pictures were drawn outside an animation frame`);
  check(b.most_in_one <= 1, `${b.most_in_one} pictures drawn in one animation frame`);
  check(draws <= frames, `${draws} pictures drawn in ${frames} animation frames`);
  check(draws >= frames / 2, `only ${draws} pictures drawn in ${frames} animation frames`);
  check(shown.every((n, i) => i === 0 || n > shown[i - 1]), `a picture drawn again or out of order: ${shown.join(' ')}`);
  // The intro's own rate is its clock's, not the paints': more frames go by than are drawn.
  check(f1 - f0 >= draws, `${f1 - f0} frames went by while ${draws} were drawn`);
  check(page.problems.length === 0, page.problems.join('\n'));
  await page.close();
}

// The browser's keys and Tab stay the browser's; a tap ends the intro on a touch screen.
async function browser_keys_and_touch(browser, base) {
  const page = await open_page(browser, `${base}/memberlist/`);
  await playing(page);
  const chords = [[['F11'], 'F11'], [['Control', 'Equal'], 'Ctrl+='], [['Control', 'Minus'], 'Ctrl+-'],
    [['Control', 'KeyL'], 'Ctrl+L'], [['Meta', 'KeyC'], 'Meta+C'], [['Control', 'Shift', 'KeyI'], 'Ctrl+Shift+I']];
  for (const [keys, name] of chords) {
    for (const k of keys) await page.keyboard.down(k);
    for (const k of [...keys].reverse()) await page.keyboard.up(k);
    await still_playing(page, name);
  }
  await page.keyboard.press('Tab');
  check(await page.evaluate(() => document.getElementById('bar').contains(document.activeElement)),
    'Tab did not reach the controls');
  await still_playing(page, 'Tab');
  // Enter on a focused link is the link's (it leads away), so Tab on to the
  // fullscreen button and press it with Space.
  await page.evaluate(() => document.getElementById('fullscreen').focus());
  await page.keyboard.press('Space');
  await still_playing(page, 'Space on the fullscreen button');
  check(page.problems.length === 0, page.problems.join('\n'));
  await page.close();

  const phone = await open_page(browser, `${base}/memberlist/`,
    { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  await playing(phone);
  const box = await phone.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  await phone.touchscreen.tap(box.x, box.y);
  await phone.waitForFunction(() => !document.getElementById('ended').hidden, { polling: 100, timeout: 5000 })
    .catch(() => { throw new Error('a tap on the picture did not end the intro'); });
  check(phone.problems.length === 0, phone.problems.join('\n'));
  await phone.close();
}

// Without moving the mouse: the hint and every control on view, beside the
// whole picture, on a phone and on a large screen; the link holds the frame on view.
async function controls_on_view(browser, base) {
  for (const viewport of [{ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
    { width: 1920, height: 1080, deviceScaleFactor: 1 }]) {
    const page = await open_page(browser, `${base}/memberlist/`, viewport);
    await playing(page);
    const seen = await page.evaluate(() => {
      const inside = (e) => {
        const r = e.getBoundingClientRect();
        const style = getComputedStyle(e);
        return r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5 &&
          style.visibility === 'visible' && Number(getComputedStyle(document.getElementById('bar')).opacity) === 1;
      };
      const picture = document.getElementById('screen').getBoundingClientRect();
      const bar = document.getElementById('bar').getBoundingClientRect();
      return {
        hint: document.getElementById('hint').textContent,
        hint_on_view: inside(document.getElementById('hint')),
        controls: [...document.querySelectorAll('#controls > *')].filter((e) => !e.hidden)
          .map((e) => [e.textContent, inside(e)]),
        picture_clear: picture.bottom <= bar.top + 0.5 && inside(document.getElementById('screen')),
      };
    });
    const where = `at ${viewport.width}x${viewport.height}`;
    // On a touch screen a tap and the button, not keys.
    const want = viewport.hasTouch ? 'Tap to end \u00b7 the Fullscreen button fills the screen' : 'Any key ends \u00b7 Alt+Enter fullscreen';
    check(seen.hint === want && seen.hint_on_view, `${where} the hint is not on view or not "${want}": "${seen.hint}"`);
    for (const [name, on_view] of seen.controls) check(on_view, `${where} "${name}" is not on view`);
    check(seen.controls.some(([name]) => name === 'Link to this frame') && seen.controls.some(([name]) => name === 'Back'),
      `${where} controls missing: ${seen.controls.map(([n]) => n).join(', ')}`);
    check(seen.picture_clear, `${where} the picture is not wholly on view above the controls`);
    check(page.problems.length === 0, page.problems.join('\n'));
    await page.close();
  }

  const page = await open_page(browser, `${base}/memberlist/`);
  await playing(page, 100);
  await page.focus('#link');
  const href = await page.$eval('#link', (a) => a.href);
  const at = Number(new URL(href).searchParams.get('hold'));
  check(at > 100, `the link to this frame is ${href}`);
  // Made again as it is clicked, for the frame on view then.
  await Promise.all([page.waitForNavigation(), page.click('#link')]);
  const held = Number(new URL(page.url()).searchParams.get('hold'));
  check(held >= at, `the link clicked after frame ${at} leads to ${page.url()}`);
  await page.waitForFunction((n) => Number(document.getElementById('screen').dataset.frame) === n,
    { polling: 100, timeout: 30000 }, held);
  await sleep(300);
  check(await frame_of(page) === held, `the link held frame ${await frame_of(page)}, not ${held}`);
  check(page.problems.length === 0, page.problems.join('\n'));
  await page.close();
}

// Each way the intro cannot play says so in a sentence on view, and throws nothing.
async function failures_said(browser, base, site) {
  const cases = [
    ['no WebAssembly', `${base}/memberlist/`, async (p) => p.evaluateOnNewDocument(() => { delete window.WebAssembly; }),
      /does not run WebAssembly/],
    ['the module missing', `${base}/memberlist/`, async (p) => {
      await p.setRequestInterception(true);
      p.on('request', (r) => (r.url().endsWith('.wasm') ? r.respond({ status: 404, body: 'not found' }) : r.continue()));
    }, /memberlist\.wasm\) could not be loaded/],
    ['the script missing', `${base}/memberlist/`, async (p) => {
      await p.setRequestInterception(true);
      p.on('request', (r) => (r.url().endsWith('/memberlist.js') ? r.respond({ status: 404, body: 'not found' }) : r.continue()));
    }, /memberlist\.js\) could not be loaded/],
    ['opened from a file', 'file://' + path.resolve(site, 'memberlist/index.html'), async () => {}, /Opened as a file/],
    ['no 2D canvas', `${base}/memberlist/`, async (p) => p.evaluateOnNewDocument(() => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === '2d' ? null : get.call(this, kind, ...rest);
      };
    }), /no 2D canvas/],
    ['JavaScript off', `${base}/memberlist/`, async (p) => p.setJavaScriptEnabled(false), /needs JavaScript/],
  ];
  for (const [name, url, prepare, sentence] of cases) {
    const page = await browser.newPage();
    page.problems = [];
    page.on('pageerror', (e) => page.problems.push('uncaught: ' + e.message));
    await page.setViewport({ width: 800, height: 600 });
    await prepare(page);
    await page.goto(url, { waitUntil: 'load' });
    let seen = '';
    const until = Date.now() + 10000;
    while (Date.now() < until) {
      seen = await page.evaluate(() => {
        // What is on view: text of elements with a box inside the window.
        const shown = [...document.querySelectorAll('.message')].filter((e) => {
          const r = e.getBoundingClientRect();
          return r.width > 0 && r.height > 0 && r.top >= 0 && r.bottom <= innerHeight;
        });
        return shown.map((e) => e.innerText).join(' ');
      });
      if (sentence.test(seen)) break;
      await sleep(100);
    }
    check(sentence.test(seen), `${name}: the page shows "${seen}", not ${sentence}`);
    // Nothing on view that cannot work now: the picture's place, the hint, the controls of the intro.
    const idle = await page.evaluate(() => ['screen', 'hint', 'fullscreen', 'link']
      .filter((id) => document.getElementById(id).getClientRects().length > 0));
    check(idle.length === 0, `${name}: still on view: ${idle.join(', ')}`);
    check(uncaught(page).length === 0, `${name}: ${uncaught(page).join('\n')}`);
    await page.close();
  }
}

// The landing page: a picture of each program leading to it, for every viewer;
// the two cards alike (pictures in the same 4:3 frame, headings and "Open"
// links level when side by side), each card one link, and on touch no keys.
async function landing_page(browser, base) {
  for (const viewport of [{ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
    { width: 900, height: 640, deviceScaleFactor: 1 }, { width: 1920, height: 1080, deviceScaleFactor: 1 }]) {
    const page = await open_page(browser, `${base}/`, viewport);
    await page.waitForFunction(() => [...document.images].every((i) => i.complete), { polling: 50, timeout: 5000 }).catch(() => {});
    const seen = await page.evaluate(() => {
      const box = (e) => { const r = e.getBoundingClientRect(); return { top: r.top, left: r.left, height: r.height }; };
      // What a tap in the middle of each picture lands on, the picture scrolled to.
      const hits = new Map();
      for (const li of document.querySelectorAll('main li')) {
        const img = li.querySelector('img');
        img.scrollIntoView({ block: 'center' });
        const r = img.getBoundingClientRect();
        hits.set(li, document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
      }
      window.scrollTo(0, 0);
      return {
      cards: [...document.querySelectorAll('main li')].map((li) => {
        const img = li.querySelector('img');
        const a = li.querySelector('a');
        const r = img.getBoundingClientRect();
        const style = getComputedStyle(img);
        return { href: a.getAttribute('href'), open: a.textContent.trim(), loaded: img.complete && img.naturalWidth > 0,
          alt: img.alt, fits: r.left >= 0 && r.right <= innerWidth, wide: document.documentElement.scrollWidth <= innerWidth,
          picture: [r.width, r.height], frame: style.border, hit_link: hits.get(li) === a,
          heading: box(li.querySelector('h2')), link: box(a),
          text: li.innerText };
      }),
      stars: [...document.querySelectorAll('.stars')].map((s) => s.getAttribute('aria-hidden')),
      lead: document.querySelector('.lead').textContent.replace(/\s+/g, ' '),
      };
    });
    const where = `landing page at ${viewport.width}x${viewport.height}`;
    check(seen.cards.map((c) => c.href).join(' ') === 'appgen/ memberlist/', `${where}: the cards lead to ${seen.cards.map((c) => c.href)}`);
    for (const c of seen.cards) {
      check(c.loaded && c.alt.length > 10, `${where}: the picture for ${c.href} did not load or has no text`);
      check(c.fits && c.wide, `${where}: the picture for ${c.href} or the page is wider than the window`);
      check(/^Open (appgen|memberlist)/.test(c.open), `${where}: the card for ${c.href} offers "${c.open}", not "Open ..."`);
      check(Math.abs(c.picture[0] * 3 - c.picture[1] * 4) < 4, `${where}: the picture for ${c.href} is ${c.picture.join('x')}, not 4:3`);
      check(c.hit_link, `${where}: a tap on the picture for ${c.href} does not reach its link`);
      check(c.heading.height < 40, `${where}: the heading for ${c.href} takes ${c.heading.height} px, more than one line`);
      if (viewport.hasTouch) check(!/Alt\+Enter|Any key/.test(c.text), `${where}: the card for ${c.href} speaks of keys: "${c.text}"`);
    }
    const [a, b] = seen.cards;
    check(a.frame === b.frame && a.picture.join() === b.picture.join(),
      `${where}: the pictures differ: ${a.picture.join('x')} in ${a.frame}, ${b.picture.join('x')} in ${b.frame}`);
    if (Math.abs(a.link.left - b.link.left) > 1) {
      // Side by side (in two columns): headings and links level.
      check(Math.abs(a.heading.top - b.heading.top) < 1 && Math.abs(a.link.top - b.link.top) < 1,
        `${where}: headings at ${a.heading.top} and ${b.heading.top}, links at ${a.link.top} and ${b.link.top}`);
    }
    check(/KEP\u2219YR/.test(seen.lead) && /ZuRK/.test(seen.lead) && /Zero underground Radical Kreators/.test(seen.lead),
      `${where}: the lead does not say how KEP\u2219YR and ZuRK go together: "${seen.lead}"`);
    check(seen.stars.length > 0 && seen.stars.every((s) => s === 'true'), `${where}: star rows not hidden from screen readers`);
    check(page.problems.length === 0, page.problems.join('\n'));
    await page.close();
  }
}

// Every page: a description, an Open Graph card whose picture exists, the
// project's icon; the canvas with a text alternative; the 404 page.
async function pages_shared(browser, site) {
  const { server, port } = await serve(site);
  const base = `http://127.0.0.1:${port}`;
  try {
    for (const at of ['/', '/appgen/', '/memberlist/']) {
      const page = await open_page(browser, base + at);
      const head = await page.evaluate(() => {
        const meta = (q) => document.querySelector(q)?.getAttribute('content') || '';
        const icon = document.querySelector('link[rel="icon"]');
        return {
          description: meta('meta[name="description"]'), title: meta('meta[property="og:title"]'),
          image: new URL(meta('meta[property="og:image"]'), location.href).href,
          icon: icon ? icon.href : '',
        };
      });
      check(head.description.length > 50 && head.title.length > 0, `${at}: no description or Open Graph title`);
      for (const [what, url] of [['Open Graph image', head.image], ['icon', head.icon]]) {
        const answer = await fetch(url);
        check(answer.ok && /^image\//.test(answer.headers.get('content-type')), `${at}: the ${what} ${url} is not served`);
      }
      if (at === '/memberlist/') {
        const canvas = await page.$eval('#screen', (c) => [c.getAttribute('role'), c.getAttribute('aria-label') || '']);
        check(canvas[0] === 'img' && canvas[1].length > 20, `the canvas has no text alternative: ${canvas}`);
      }
      check(page.problems.length === 0, `${at}: ${page.problems.join('\n')}`);
      await page.close();
    }
    const page = await browser.newPage();
    const answer = await page.goto(`${base}/no/such/page`, { waitUntil: 'load' });
    check(answer.status() === 404, `a missing page answered ${answer.status()}`);
    const text = await page.evaluate(() => document.body.innerText);
    check(/nothing here/.test(text) && (await page.$eval('a', (a) => a.getAttribute('href'))) === '/',
      `the 404 page shows: ${text}`);
    await page.close();
  } finally {
    server.close();
  }
}

function site_files(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? site_files(path.join(dir, e.name)) : [path.join(dir, e.name)]);
}

// Each file beside itself as .gz and .br, the same bytes once decompressed,
// and sent as such by the local static server; no reference to a source map
// that is not there.
async function precompressed(browser, site) {
  const files = site_files(site).filter((f) => !/\.(gz|br)$/.test(f));
  check(files.length > 10, `only ${files.length} files in the site`);
  for (const file of files) {
    const bytes = fs.readFileSync(file);
    const name = path.relative(site, file);
    check(fs.existsSync(file + '.gz') && zlib.gunzipSync(fs.readFileSync(file + '.gz')).equals(bytes), `${name}.gz is missing or differs`);
    check(fs.existsSync(file + '.br') && zlib.brotliDecompressSync(fs.readFileSync(file + '.br')).equals(bytes), `${name}.br is missing or differs`);
    if (/\.(js|css)$/.test(file)) {
      const map = /sourceMappingURL=(\S+)/.exec(bytes.toString('utf8'));
      check(!map || fs.existsSync(path.join(path.dirname(file), map[1])), `${name} refers to ${map && map[1]}, which is not shipped`);
    }
  }
  const { server, port } = await serve(site);
  try {
    const page = await open_page(browser, `http://127.0.0.1:${port}/appgen/`);
    const sent = await page.evaluate(() => performance.getEntriesByType('resource').concat(performance.getEntriesByType('navigation'))
      .filter((e) => /\.(js|wasm|css)$|\/$/.test(e.name)).map((e) => [e.name, e.encodedBodySize, e.decodedBodySize]));
    check(sent.length >= 5, `only ${sent.length} files seen loading`);
    for (const [name, encoded, decoded] of sent) check(encoded < decoded, `${name} came uncompressed (${encoded} of ${decoded} bytes)`);
    await page.close();
    for (const [accept, want] of [['br, gzip', 'br'], ['gzip', 'gzip'], ['', null]]) {
      const answer = await fetch(`http://127.0.0.1:${port}/memberlist/memberlist.wasm`, { headers: { 'Accept-Encoding': accept } });
      check(answer.headers.get('content-encoding') === want, `Accept-Encoding "${accept}" was answered with ${answer.headers.get('content-encoding')}`);
    }
  } finally {
    server.close();
  }
}

// The tests as [name, (browser, base) => ...], for the site in SITE.
export function intro_site_tests(site) {
  return [
    ['memberlist: a key on a held frame ends the intro and offers to play again', held_frame_ends],
    ['memberlist: pictures drawn only in animation frames, one at most each', paints_on_animation_frames],
    ['memberlist: browser keys and Tab leave it playing; a tap ends it on touch', browser_keys_and_touch],
    ['memberlist: hint and controls on view on a phone and a large screen; link to this frame', controls_on_view],
    ['memberlist: each failure shown in a sentence', (browser, base) => failures_said(browser, base, site)],
    ['site: the landing page with a picture of each program', landing_page],
    ['site: description, Open Graph image and icon on every page; the 404 page', (browser) => pages_shared(browser, site)],
    ['site: every file precompressed and sent so; no source map left dangling', (browser) => precompressed(browser, site)],
  ];
}
