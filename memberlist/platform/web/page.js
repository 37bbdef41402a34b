// The page side of memberlist in a browser: the canvas each picture is drawn
// into, the keyboard and touch, the controls, and the clock the intro is
// paced by. The clock stops while the page is hidden (the browser holds timers
// back then), so the intro resumes where it was. A picture is drawn only when
// the browser paints (requestAnimationFrame): the newest one due by then.
'use strict';

const canvas = document.getElementById('screen');
const bar = document.getElementById('bar');
const message = document.getElementById('message');
const link = document.getElementById('link');
const hint = document.getElementById('hint');
// Where touch is the main way in there is no key to press: a tap ends the
// intro and the button goes fullscreen.
const touch = window.matchMedia('(pointer: coarse)').matches;
const PLAYING_HINT = touch ? 'Tap to end \u00b7 the Fullscreen button fills the screen' : hint.textContent;
const ENDED_HINT = touch ? 'Tap \u201cPlay again\u201d to watch it again' : 'Enter plays again \u00b7 Alt+Enter fullscreen';

// A short sentence in the picture's place when the intro cannot play here.
function say(text) {
  message.textContent = text;
  message.hidden = false;
  canvas.hidden = true;
  document.body.classList.add('failed');
}

// The picture at 320x200, enlarged with nearest pixels into the canvas at a
// whole multiple, the smallest at least as tall as the area it is shown in
// but no more than five times (1600x1000): the browser takes it smoothly to
// that area's device pixels, blending only on the edges between source
// pixels, so it stays sharp. A larger canvas costs every frame a larger copy
// for the compositor (at 3200x2000, a third of the frames were lost on a
// busy machine) and sharpens nothing one can see. One draw a frame on the
// page's side.
const context = canvas.getContext('2d', { alpha: false });
const picture = document.createElement('canvas');
picture.width = 320;
picture.height = 200;
const picture_context = context && picture.getContext('2d', { alpha: false });
const image = context && new ImageData(320, 200);

const hold = Number.parseInt(new URLSearchParams(location.search).get('hold') || '0', 10) || 0;

// The canvas shown at the largest 4:3 area of the window above the bar (all
// of it in fullscreen), in device pixels.
function layout() {
  const ratio = window.devicePixelRatio || 1;
  const bar_h = document.fullscreenElement ? 0 : bar.offsetHeight;
  document.documentElement.style.setProperty('--bar', bar_h + 'px');
  const area_w = Math.floor(window.innerWidth * ratio);
  const area_h = Math.max(Math.floor((window.innerHeight - bar_h) * ratio), 3);
  let h = Math.min(area_h, Math.floor((area_w * 3) / 4));
  h = Math.max(h, 3);
  const w = Math.round((h * 4) / 3);
  const factor = Math.min(Math.ceil(h / 200), 5);
  if (canvas.width !== 320 * factor) {
    canvas.width = 320 * factor;
    canvas.height = 200 * factor;
  }
  canvas.style.width = w / ratio + 'px';
  canvas.style.height = h / ratio + 'px';
  canvas.style.left = (area_w - w) / 2 / ratio + 'px';
  canvas.style.top = (area_h - h) / 2 / ratio + 'px';
  stale = true;
  want_paint();
}

// Painting: the intro says a picture is due (present); at the browser's next
// paint the newest one is fetched from the intro and drawn, once.
let picture_pixels = null;  // from the running intro: the newest picture's RGBA bytes
let fresh = null;           // the number of a picture due and not yet drawn
let stale = false;          // the canvas was resized and wants its picture again
let paint_asked = false;
function want_paint() {
  if (paint_asked || context === null) return;
  paint_asked = true;
  requestAnimationFrame(paint);
}
function paint() {
  paint_asked = false;
  if (fresh !== null && picture_pixels !== null) {
    image.data.set(picture_pixels());
    picture_context.putImageData(image, 0, 0);
    canvas.dataset.frame = String(fresh);
    fresh = null;
  } else if (!stale) {
    return;
  }
  stale = false;
  context.imageSmoothingEnabled = false;
  context.drawImage(picture, 0, 0, canvas.width, canvas.height);
}

// The clock: ms since open, standing still while the page is hidden.
let started = 0;
let paused_total = 0;
let paused_at = null;  // performance.now() when the clock stopped, or null
function now_ms() {
  const t = paused_at !== null ? paused_at : performance.now();
  return t - started - paused_total;
}
function set_paused(want) {
  if (want && paused_at === null) paused_at = performance.now();
  if (!want && paused_at !== null) {
    paused_total += performance.now() - paused_at;
    paused_at = null;
  }
  arm();
}

const keys = [];
// The intro's pending sleep: { t, resolve, timer }. A timer may fire a little
// before its time (the browser counts whole milliseconds), so it is armed
// again until the clock has really reached t.
let sleeper = null;
function arm() {
  if (sleeper === null) return;
  if (sleeper.timer !== null) clearTimeout(sleeper.timer);
  sleeper.timer = null;
  if (keys.length > 0) return wake();
  if (paused_at !== null) return;  // only a key or the clock going on again
  const left = sleeper.t - now_ms();
  if (left <= 0) return wake();
  sleeper.timer = setTimeout(arm, Math.ceil(left));
}
function wake() {
  if (sleeper === null) return;
  const { resolve, timer } = sleeper;
  sleeper = null;
  if (timer !== null) clearTimeout(timer);
  resolve();
}

function toggle_fullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
}

const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
  'CapsLock', 'NumLock', 'ScrollLock', 'Fn', 'FnLock', 'Symbol', 'SymbolLock']);

// Keys that belong to the browser (fullscreen, zoom, its shortcuts) or to
// moving between the controls: they never end the intro.
function browser_key(event) {
  return event.ctrlKey || event.metaKey || /^F\d+$/.test(event.key) || event.key === 'Tab' ||
    (event.target instanceof Element && event.target.closest('button, a') !== null &&
     (event.key === 'Enter' || event.key === ' '));
}

function push_key(c) {
  keys.push(c);
  wake();
}

let running = false;
document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && event.altKey) {
    // Alt+Enter belongs to the display, never to the intro.
    event.preventDefault();
    if (!event.repeat) toggle_fullscreen();
    return;
  }
  if (!running || MODIFIERS.has(event.key) || browser_key(event)) return;
  event.preventDefault();
  push_key(event.key.length === 1 ? event.key.charCodeAt(0) & 0xff
    : event.key === 'Enter' ? 13 : event.key === 'Escape' ? 27 : event.key === 'Backspace' ? 8 : 0);
});
// On a touch screen a tap on the picture is the key.
document.getElementById('display').addEventListener('pointerdown', (event) => {
  if (running && event.pointerType === 'touch') push_key(32);
});
document.addEventListener('visibilitychange', () => set_paused(document.hidden));
window.addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);
let pointing_timer = null;
document.addEventListener('mousemove', () => {
  document.body.classList.add('pointing');
  clearTimeout(pointing_timer);
  pointing_timer = setTimeout(() => document.body.classList.remove('pointing'), 2500);
});
const fullscreen = document.getElementById('fullscreen');
fullscreen.hidden = !document.fullscreenEnabled;
fullscreen.addEventListener('click', (event) => {
  toggle_fullscreen();
  event.currentTarget.blur();
});
document.getElementById('again').addEventListener('click', start);

// "Link to this frame": this page held at the frame on view, made current
// whenever the link is about to be used or copied.
function update_link() {
  const n = Number(canvas.dataset.frame) || 1;
  const url = new URL(location.href);
  url.searchParams.set('hold', String(Math.max(n, 1)));
  link.href = url.pathname + url.search;
}
for (const type of ['pointerenter', 'pointerdown', 'focus', 'contextmenu']) link.addEventListener(type, update_link);

const page = {
  hold_at: () => hold,
  open(pixels) {
    if (context === null) return false;
    picture_pixels = pixels;
    started = performance.now();
    paused_total = 0;
    paused_at = null;
    if (document.hidden) set_paused(true);
    running = true;
    layout();
    return true;
  },
  present(number) {
    fresh = number;
    want_paint();
  },
  now_ms,
  key_waiting() { return keys.length > 0; },
  read_key() { return keys.length > 0 ? keys.shift() : 0; },
  sleep_until(t) {
    return new Promise((resolve) => {
      sleeper = { t, resolve, timer: null };
      arm();
    });
  },
  close() {
    running = false;
    picture_pixels = null;
    update_link();
    hint.textContent = ENDED_HINT;
    document.body.classList.add('ended');
    document.getElementById('ended').hidden = false;
    document.getElementById('again').focus();
  },
};

// Why the intro's program (FILE) did not start, in the visitor's terms.
function failed_to_load(file) {
  running = false;
  if (location.protocol === 'file:') {
    say('Opened as a file, this page cannot load its program: serve the site\'s folder over HTTP ' +
      '(for instance python3 -m http.server) and open it from there.');
  } else {
    say(`The intro's program (${file}) could not be loaded. Reloading the page may help.`);
  }
}

// Each start is a fresh instance of the intro, as a fresh run of the program.
function start() {
  keys.length = 0;
  hint.textContent = PLAYING_HINT;
  document.body.classList.remove('ended');
  document.getElementById('ended').hidden = true;
  canvas.dataset.frame = '0';
  start_memberlist({
    page,
    print: (t) => console.log(t),
    printErr: (t) => console.error(t),
    onAbort: () => failed_to_load('memberlist.wasm'),
  }).catch(() => failed_to_load('memberlist.wasm'));
}

if (context === null) {
  say('This browser gives the page no 2D canvas to draw on, so the intro cannot play here.');
} else if (typeof WebAssembly !== 'object') {
  say('The intro is a WebAssembly program, and this browser does not run WebAssembly.');
} else if (typeof start_memberlist !== 'function') {
  failed_to_load('memberlist.js');
} else {
  layout();
  start();
}
