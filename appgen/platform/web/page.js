// The page side of appgen in a browser: an 80x25 xterm.js terminal the
// program paints with its own painter, and the bytes typed into it handed
// to the program's key decoder. When the program ends, its status goes on
// <body data-exit-status> and the application file it wrote is offered.
'use strict';

const term = new Terminal({
  cols: 80,
  rows: 25,
  scrollback: 0,
  cursorStyle: 'underline',
  cursorBlink: true,
  customGlyphs: true,
  fontFamily: '"DejaVu Sans Mono", monospace',
  fontSize: 16,
  lineHeight: 1,
  letterSpacing: 0,
  drawBoldTextInBrightColors: false,
  minimumContrastRatio: 1,
  theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000' },
});
term.open(document.getElementById('terminal'));
// The WebGL renderer draws block and box characters itself, so they join as
// on a VGA text screen; without WebGL the terminal falls back to its own.
try {
  const webgl = new WebglAddon.WebglAddon();
  webgl.onContextLoss(() => webgl.dispose());
  term.loadAddon(webgl);
} catch (e) {
  console.log('appgen: no WebGL, block characters drawn from the font');
}
window.term = term;

// Bytes typed and not yet read by the program.
let typed = [];
let waiting = null;  // the program's pending read: { size, resolve, timer }

function take(size) {
  const bytes = Uint8Array.from(typed.slice(0, size));
  typed = typed.slice(size);
  return bytes;
}

function arrived() {
  if (waiting === null || typed.length === 0) return;
  const { size, resolve, timer } = waiting;
  waiting = null;
  if (timer !== null) clearTimeout(timer);
  resolve(take(size));
}

const utf8 = new TextEncoder();
term.onData((text) => { for (const b of utf8.encode(text)) typed.push(b); arrived(); });
term.onBinary((text) => { for (const c of text) typed.push(c.charCodeAt(0) & 0xff); arrived(); });

function offer_file(module) {
  const link = document.getElementById('download');
  const dir = module.FS.cwd();
  const name = module.FS.readdir(dir).find((n) => n.endsWith('.app') && !n.startsWith('.'));
  if (!name) return;
  const bytes = module.FS.readFile(dir + '/' + name);
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = name;
  link.textContent = 'Download ' + name;
  link.hidden = false;
}

const page = {
  write(bytes) { term.write(bytes); },
  read(size, timeout_ms) {
    return new Promise((resolve) => {
      const timer = timeout_ms >= 0 ? setTimeout(() => { waiting = null; resolve(new Uint8Array(0)); }, timeout_ms) : null;
      waiting = { size, resolve, timer };
      arrived();
    });
  },
  end(status) {
    // Once the terminal has drawn everything the program wrote.
    term.write('', () => {
      try {
        if (status === 0) offer_file(module);
      } finally {
        document.getElementById('ended-text').textContent =
          status === 0 ? 'appgen has ended.' : 'appgen has ended with status ' + status + '.';
        document.getElementById('ended').hidden = false;
        document.body.dataset.exitStatus = String(status);
      }
    });
  },
};

// The program's runtime fills this object in (its file system among the rest).
const module = { page, print: (t) => console.log(t), printErr: (t) => console.error(t) };
// Keys go to the terminal wherever the page is clicked.
document.addEventListener('mouseup', () => { if (!window.getSelection().toString()) term.focus(); });
term.focus();
start_appgen(module);
