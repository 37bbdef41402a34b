// The page before the terminal and the program have arrived: keys typed
// meanwhile are kept for the program, as a keyboard buffer keeps them, and
// whatever keeps appgen from starting is said in one sentence in the screen's
// box instead of leaving it blank.
'use strict';
window.appgen_waiting = (function () {
  const kept = [];
  // The bytes a terminal sends for the keys a visitor may press first.
  const NAMED = {
    Enter: '\r', Backspace: '\x7f', Escape: '\x1b',
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
    Home: '\x1b[H', End: '\x1b[F', Insert: '\x1b[2~', Delete: '\x1b[3~', PageUp: '\x1b[5~', PageDown: '\x1b[6~',
  };
  function keep(event) {
    if (event.defaultPrevented || event.altKey || event.metaKey) return;
    const target = event.target;
    if (target && target.closest && target.closest('a, button, summary, input')) return;
    let text = null;
    if (event.ctrlKey) {
      if (/^[a-zA-Z]$/.test(event.key) && !'vV'.includes(event.key)) text = String.fromCharCode(event.key.toUpperCase().charCodeAt(0) - 64);
    } else if (event.key.length === 1) {
      text = event.key;
    } else if (event.key in NAMED) {
      text = NAMED[event.key];
    }
    if (text === null) return;
    kept.push(text);
    event.preventDefault();
  }
  document.addEventListener('keydown', keep);

  let failed = false;
  function fail(sentence) {
    if (failed) return;
    failed = true;
    document.removeEventListener('keydown', keep);
    const show = () => {
      const box = document.getElementById('loading');
      box.textContent = sentence;
      box.classList.add('failed');
      document.getElementById('hint').textContent = 'appgen cannot start here';
      document.body.dataset.failed = 'true';
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', show);
    else show();
  }

  if (location.protocol === 'file:') {
    fail('Opened as a file, appgen cannot load its program: serve this folder over HTTP ' +
         '(python3 -m http.server) and open it from there.');
  } else if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser runs no WebAssembly, which appgen is made of: ' +
         'a current Firefox, Chrome or Safari runs it.');
  }
  // A script of the page that does not load (a missing file, a lost connection).
  window.addEventListener('error', (event) => {
    const target = event.target;
    if (target && target.tagName === 'SCRIPT') {
      const what = target.type === 'module' ? 'its terminal or page script' : target.getAttribute('src');
      fail('Part of appgen (' + what + ') did not load: reload the page to try again.');
    }
  }, true);

  return {
    failed: () => failed,
    fail,
    // The kept keys, once: from now on the terminal takes them.
    take() {
      document.removeEventListener('keydown', keep);
      return kept.splice(0).join('');
    },
  };
})();
