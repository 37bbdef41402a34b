// The page side of appgen in a browser: an 80x25 xterm.js terminal in the
// VGA's font, drawn as one picture, which the program paints with its own
// painter, and the bytes typed into it handed to the program's key decoder.
// Tab and Shift+Tab, paste and copying a selection stay the browser's; every
// other key is the program's. When the program ends, its status goes on <body
// data-exit-status>, the terminal lets go of the keyboard and the
// application file it wrote is offered.
import { Terminal } from './xterm.mjs';
import { WebglAddon } from './addon-webgl.mjs';

// Between whole pixels, the font whose line and block characters overlap
// their neighbours rather than leave seams where the rows are drawn as text.
const FONT = '"appgen VGA"';
const FONT_BETWEEN = '"appgen VGA bleed"';
const font_for = (plan) => (plan.whole ? FONT : FONT_BETWEEN);
const layout = window.appgen_layout;
const waiting = window.appgen_waiting;
const $ = (id) => document.getElementById(id);

// The letter spacing (whole device pixels, as the terminal counts it) that
// makes the terminal's cell the planned width: it measures the font as done
// here, the advance of a W, and takes the whole device pixels below it.
const measure = new OffscreenCanvas(16, 16).getContext('2d');
function options_for(plan) {
  $('terminal').classList.toggle('between', !plan.whole);
  measure.font = `${plan.font_size}px ${font_for(plan)}`;
  return {
    fontFamily: `${font_for(plan)}, monospace`,
    fontSize: plan.font_size,
    // On whole pixels the VGA font's own blocks and lines; between them the
    // terminal's, drawn to fill whole device pixels of each cell so they join.
    customGlyphs: !plan.whole,
    letterSpacing: plan.cell_w - Math.floor(measure.measureText('W').width * plan.ratio),
  };
}

// ---- bytes between the terminal and the program ----

let typed = [];
let waiting_read = null;  // the program's pending read: { size, resolve, timer }
let ended = false;

function arrived() {
  if (waiting_read === null || typed.length === 0) return;
  const { size, resolve, timer } = waiting_read;
  waiting_read = null;
  if (timer !== null) clearTimeout(timer);
  const bytes = Uint8Array.from(typed.slice(0, size));
  typed = typed.slice(size);
  resolve(bytes);
}

const utf8 = new TextEncoder();
function type_text(text) { for (const b of utf8.encode(text)) typed.push(b); arrived(); }

// ---- what the page says ----

// Where touch is the main way in (phones, tablets; not a laptop that also
// has a touch screen) and the terminal is not focused there is no keyboard
// yet: the hint starts with the way to bring it up.
const touch = window.matchMedia('(pointer: coarse)').matches;
let hinted = '';
function hint(text) {
  hinted = text;
  const typing = window.term && document.activeElement === window.term.textarea;
  const shown = touch && !ended && !typing ? 'Tap to type, then: ' + text[0].toLowerCase() + text.slice(1) : text;
  if ($('hint').textContent !== shown) $('hint').textContent = shown;
}

// The label of the field the cursor is in, as the form shows it left of its
// "-[": "Handle" for "Handle-[Night O"; '' where the row has none.
function field_label(term) {
  const buffer = term.buffer.active;
  const row = buffer.getLine(buffer.viewportY + buffer.cursorY);
  if (!row) return '';
  const before = row.translateToString(false, 0, buffer.cursorX);
  const found = /([^[\]\u2500-\u257f|-]+?)\s*-\[[^\]]*$/.exec(before);
  return found ? found[1].trim() : '';
}

// What the program waits for, said once the terminal has drawn what it wrote.
let reads = 0;
function hint_for_read(term, line) {
  const read = ++reads;
  if (!line) { hint('Press any key'); return; }
  const enter = touch ? 'Enter (return)' : 'press Enter';
  term.write('', () => {
    if (read !== reads || ended) return;
    const label = field_label(term);
    hint(label ? `Fill in \u201c${label}\u201d at the blinking cursor, then ${enter}`
      : `Type your answer at the blinking cursor, then ${enter}`);
  });
}

function offer_file(module) {
  const link = $('download');
  const dir = module.FS.cwd();
  const name = module.FS.readdir(dir).find((n) => n.endsWith('.app') && !n.startsWith('.'));
  if (!name) return null;
  const bytes = module.FS.readFile(dir + '/' + name);
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = name;
  link.textContent = 'Download ' + name;
  link.hidden = false;
  return link;
}

async function start() {
  if (waiting.failed()) return;
  if (typeof window.start_appgen !== 'function') {
    waiting.fail('Part of appgen (appgen.js) did not load: reload the page to try again.');
    return;
  }
  // The cells are measured from the font, so it must be there first.
  const font_ready = (plan) => document.fonts.load(`16px ${font_for(plan)}`).catch(() => {
    console.log('appgen: the VGA font did not load; the terminal uses another');
  });
  await font_ready(layout.plan());

  const plan = layout.plan();
  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    cursorStyle: 'underline',
    cursorBlink: true,
    ...options_for(plan),
    lineHeight: 1,
    drawBoldTextInBrightColors: false,
    minimumContrastRatio: 1,
    // The picture has no text: the terminal keeps its rows as text for
    // screen readers and says what the program writes.
    screenReaderMode: true,
    theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000' },
  });
  window.term = term;
  term.open($('terminal'));
  // The screen as one picture, drawn by WebGL, with its text for screen
  // readers beside it; without WebGL the terminal draws text instead.
  try {
    const webgl = new WebglAddon();
    webgl.onContextLoss(() => webgl.dispose());
    term.loadAddon(webgl);
    keep_drawing_size(webgl);
  } catch (e) {
    console.log('appgen: no WebGL, the screen drawn as text');
  }
  layout.on_change(async (p) => {
    await font_ready(p);
    if (p === layout.plan()) Object.assign(term.options, options_for(p));
    keep_cursor_in_view();
  });

  // Keys the browser keeps: moving between the page's controls, paste, and
  // copying a selection. Ctrl-A, Ctrl-D, Ctrl-F and Ctrl-S are the line
  // editor's, and Ctrl-C without a selection is the program's Ctrl-Break.
  term.attachCustomKeyEventHandler((event) => {
    if (ended) return false;
    const key = event.key;
    const only = (ctrl, shift) => event.ctrlKey === ctrl && event.shiftKey === shift && !event.altKey && !event.metaKey;
    if (key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) return false;
    if ((key === 'v' || key === 'V') && event.ctrlKey && !event.altKey && !event.metaKey) return false;
    if (key === 'Insert' && only(false, true)) return false;
    if ((key === 'c' || key === 'C' || key === 'Insert') && event.ctrlKey && !event.altKey && !event.metaKey &&
        term.hasSelection()) {
      // Where the page may write the clipboard itself; elsewhere the
      // browser's own copy takes the terminal's selection.
      if (event.type === 'keydown' && navigator.clipboard && window.isSecureContext) {
        navigator.clipboard.writeText(term.getSelection()).catch(() => {});
      }
      return false;
    }
    return true;
  });
  term.onData((text) => { if (!ended) type_text(text); });
  term.onBinary((text) => { if (!ended) { for (const c of text) typed.push(c.charCodeAt(0) & 0xff); arrived(); } });
  term.onCursorMove(keep_cursor_in_view);
  term.textarea.addEventListener('focus', () => hint(hinted));
  term.textarea.addEventListener('blur', () => hint(hinted));

  // Keys typed while the page was loading, in the order they were typed.
  type_text(waiting.take());

  const page = {
    write(bytes) { term.write(bytes, () => { $('loading').hidden = true; }); },
    read(size, timeout_ms, line) {
      hint_for_read(term, line);
      return new Promise((resolve) => {
        const timer = timeout_ms >= 0
          ? setTimeout(() => { waiting_read = null; resolve(new Uint8Array(0)); }, timeout_ms) : null;
        waiting_read = { size, resolve, timer };
        arrived();
      });
    },
    end(status) {
      ended = true;
      // Once the terminal has drawn everything the program wrote.
      term.write('\x1b[?25l', () => {
        term.options.disableStdin = true;
        term.options.cursorBlink = false;
        term.textarea.tabIndex = -1;
        term.blur();
        $('type').hidden = true;
        let link = null;
        try {
          if (status === 0) link = offer_file(module);
        } finally {
          $('ended-text').textContent =
            status === 0 ? 'appgen has ended.' : 'appgen has ended with status ' + status + '.';
          $('ended').hidden = false;
          hint(link ? 'Your application is ready to download' : 'appgen has ended');
          document.body.dataset.exitStatus = String(status);
          const focus = () => (link || $('again')).focus();
          if (document.fullscreenElement) document.exitFullscreen().then(focus, focus);
          else focus();
        }
      });
    },
  };

  function keep_cursor_in_view() { place_for_keyboard(term); }

  // The program's runtime fills this object in (its file system among the rest).
  const module = {
    page,
    print: (t) => console.log(t),
    printErr: (t) => console.error(t),
    onAbort: () => waiting.fail("appgen's program (appgen.wasm) did not load: reload the page to try again."),
  };
  // Keys go to the terminal wherever the page is clicked, but on its
  // controls or on text being selected.
  document.addEventListener('mouseup', (event) => {
    if (ended || event.target.closest('a, button, details') || String(window.getSelection())) return;
    term.focus();
  });
  $('type').addEventListener('click', () => { if (!ended) term.focus(); });
  // With a keyboard the terminal has the keys from the start; a touch
  // screen's keyboard comes up only for a tap, which the hint asks for.
  if (!touch) term.focus();
  window.start_appgen(module).catch(() => module.onAbort());
}

// The WebGL renderer sizes its picture from the cells, and resizes it again
// to what the browser reports as the canvas's device-pixel box, but keeps
// drawing at the first size. Chromium with an emulated device-pixel ratio
// (its device mode, headless tests) reports CSS pixels
// there, so at ratio 2 the screen came out twice too large, its lower-left
// quarter on view; any other difference would crop or stretch it. The
// layout puts the screen on whole device pixels, so the cells' own size is
// the right one: that second resizing is switched off.
function keep_drawing_size(webgl) {
  const renderer = webgl._renderer;
  if (!renderer || !('_observerDisposable' in renderer)) {
    console.log('appgen: the WebGL renderer is not the one this page knows');
    return;
  }
  renderer._observerDisposable.clear();
  renderer._coreBrowserService.onWindowChange(() => renderer._observerDisposable.clear());
}

// With an on-screen keyboard up the visual viewport is shorter than the
// page: the screen is moved up so the cursor's row (and as much of the
// screen as fits) stays in view. Pinch zoom is the visitor's own and is left.
function place_for_keyboard(term) {
  const view = window.visualViewport;
  const screen = $('screen');
  if (!view || !term) return;
  const plan = layout.plan();
  screen.style.transform = '';
  let shift = 0;
  if (Math.abs(view.scale - 1) < 0.01 && view.height < window.innerHeight - 1) {
    const box = screen.getBoundingClientRect();
    const top = view.offsetTop;
    const bottom = view.offsetTop + view.height;
    const row_h = (plan.cell_h / plan.ratio) * plan.scale;
    const row_top = box.top + term.buffer.active.cursorY * row_h;
    if (box.bottom > bottom) shift = bottom - box.bottom;
    if (box.top + shift < top) shift = top - box.top;
    if (row_top + row_h + shift > bottom) shift = bottom - row_top - row_h;
    if (row_top + shift < top) shift = top - row_top;
    shift = Math.round(shift * plan.ratio) / plan.ratio;
  }
  screen.style.transform = shift !== 0 ? `translateY(${shift}px)` : '';
}
if (window.visualViewport) {
  const again = () => place_for_keyboard(window.term);
  window.visualViewport.addEventListener('resize', again);
  window.visualViewport.addEventListener('scroll', again);
}

// Touch screens get a control that brings up the on-screen keyboard.
if (touch) $('type').hidden = false;

$('fullscreen').addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
});
document.addEventListener('fullscreenchange', () => {
  $('fullscreen').textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
});
if (!document.fullscreenEnabled) $('fullscreen').hidden = true;

start();
