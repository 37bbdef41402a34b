// The page side of memberlist in a browser: the canvas each picture is drawn
// into, the keyboard, and the clock the intro is paced by. The clock stops
// while the page is hidden (the browser holds timers back then) and while a
// frame asked for by ?hold=N is on view, so the intro resumes where it was.
'use strict';

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });
// The picture at 320x200, enlarged with nearest pixels into the canvas at a
// whole multiple, the smallest at least as tall as the area it is shown in
// but no more than five times (1600x1000): the browser takes it smoothly to
// that area's device pixels, blending only on the edges between source
// pixels, so it stays sharp. A larger canvas costs every frame a larger copy
// for the compositor (at 3200x2000, a third of the frames were lost on a
// busy machine) and sharpens nothing one can see. One draw a frame on the
// page's side.
const picture = document.createElement('canvas');
picture.width = 320;
picture.height = 200;
const picture_context = picture.getContext('2d', { alpha: false });
const image = new ImageData(320, 200);

const hold = Number.parseInt(new URLSearchParams(location.search).get('hold') || '0', 10) || 0;

// The canvas shown at the largest 4:3 area of the window, in device pixels.
function layout() {
  const ratio = window.devicePixelRatio || 1;
  const area_w = Math.floor(window.innerWidth * ratio);
  const area_h = Math.floor(window.innerHeight * ratio);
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
  draw();
}

function draw() {
  context.imageSmoothingEnabled = false;
  context.drawImage(picture, 0, 0, canvas.width, canvas.height);
}

// The clock: ms since open, standing still while paused.
let started = 0;
let paused_total = 0;
let paused_at = null;  // performance.now() when the clock stopped, or null
let holding = false;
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

let running = false;
document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && event.altKey) {
    // Alt+Enter belongs to the display, never to the intro.
    event.preventDefault();
    if (!event.repeat) toggle_fullscreen();
    return;
  }
  if (!running || MODIFIERS.has(event.key)) return;
  // Any key ends the intro; the browser's own shortcuts still do their work.
  if (!event.ctrlKey && !event.metaKey && !/^F\d+$/.test(event.key)) event.preventDefault();
  const c = event.key.length === 1 ? event.key.charCodeAt(0) & 0xff
    : event.key === 'Enter' ? 13 : event.key === 'Escape' ? 27 : event.key === 'Backspace' ? 8 : 0;
  keys.push(c);
  wake();
});
document.addEventListener('visibilitychange', () => set_paused(document.hidden || holding));
window.addEventListener('resize', layout);
let pointing_timer = null;
document.addEventListener('mousemove', () => {
  document.body.classList.add('pointing');
  clearTimeout(pointing_timer);
  pointing_timer = setTimeout(() => document.body.classList.remove('pointing'), 2500);
});
document.getElementById('fullscreen').addEventListener('click', (event) => {
  toggle_fullscreen();
  event.currentTarget.blur();
});
document.getElementById('again').addEventListener('click', start);

const page = {
  open() {
    if (context === null) {
      console.error('memberlist: this browser gives the page no 2D canvas to draw on');
      return false;
    }
    started = performance.now();
    paused_total = 0;
    paused_at = null;
    holding = false;
    if (document.hidden) set_paused(true);
    running = true;
    layout();
    return true;
  },
  present(rgba, number) {
    image.data.set(rgba);
    picture_context.putImageData(image, 0, 0);
    draw();
    canvas.dataset.frame = String(number);
    if (hold > 0 && number >= hold) {
      holding = true;
      set_paused(true);
    }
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
    document.body.classList.add('ended');
    document.getElementById('ended').hidden = false;
    document.getElementById('again').focus();
  },
};

// Each start is a fresh instance of the intro, as a fresh run of the program.
function start() {
  keys.length = 0;
  document.body.classList.remove('ended');
  document.getElementById('ended').hidden = true;
  canvas.dataset.frame = '0';
  start_memberlist({ page, print: (t) => console.log(t), printErr: (t) => console.error(t) });
}
layout();
start();
