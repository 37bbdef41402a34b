// The size and place of appgen's 80x25 screen in the page, worked out before
// anything else arrives so the box never moves or grows while the page loads.
// The font is the VGA's, 8 pixels drawn in 9x16 cells; the screen takes the
// largest whole number of device pixels per font pixel that fits (8x16 cells
// when 9x16 would not), else the largest whole CSS font size, else one
// scaled down, so all 80 columns always fit. The plan goes on <html> as CSS variables and to the
// terminal through appgen_layout.
'use strict';
window.appgen_layout = (function () {
  const COLUMNS = 80;
  const ROWS = 25;
  const GLYPH_ROWS = 16;
  const ABOVE = 36;  // the hint line, CSS pixels
  const BELOW = 56;  // the controls under the screen
  const SIDE = 8;    // the least margin left and right
  const listeners = [];
  let plan = null;

  // The terminal measures its cells from the font, which the browser sets on
  // whole CSS pixels of ascent and descent: font sizes that are multiples of
  // 8 CSS pixels keep both whole at every usual device-pixel ratio.
  const whole_font = (css) => Math.abs(css / 8 - Math.round(css / 8)) < 1e-6;

  function make_plan() {
    const ratio = window.devicePixelRatio || 1;
    const page_w = document.documentElement.clientWidth || window.innerWidth;
    const height = window.innerHeight - ABOVE - BELOW;
    // Device pixels per font pixel, and the glyph cell's width in font
    // pixels; the side margins go where keeping them would cost whole pixels.
    let pixel = 0;
    let cell = 9;
    for (const side of [SIDE, 0]) {
      const room_w = Math.floor((page_w - 2 * side) * ratio);
      const room_h = Math.floor(height * ratio);
      for (const c of [9, 8]) {
        for (let k = Math.min(Math.floor(room_w / (COLUMNS * c)), Math.floor(room_h / (ROWS * GLYPH_ROWS))); k >= 1; --k) {
          if (!whole_font((GLYPH_ROWS * k) / ratio)) continue;
          if (k * c > pixel * cell) { pixel = k; cell = c; }
          break;
        }
      }
      if (pixel > 0) break;
    }
    let font_size;
    let scale = 1;
    let cell_w;  // device pixels
    let cell_h;
    if (pixel > 0) {
      font_size = (GLYPH_ROWS * pixel) / ratio;
      cell_w = cell * pixel;
      cell_h = GLYPH_ROWS * pixel;
    } else {
      // No whole device pixels per font pixel at this size and ratio: the
      // largest font of whole CSS pixels that fits, else 16 CSS pixels
      // scaled down as one picture, so all 80 columns are always on view.
      // The terminal's cells are whole device pixels all the same: the
      // nearest to the font's (the next lower where that would not fit),
      // as tall as the font rounded up, as the terminal measures them.
      cell = 9;
      font_size = 8 * Math.floor(Math.min((page_w - 2 * SIDE) / (COLUMNS * 9 / 16), height / ROWS) / 8);
      const scaled = font_size < 8;
      if (scaled) font_size = 16;
      pixel = (font_size * ratio) / GLYPH_ROWS;
      cell_w = Math.round(cell * pixel);
      if (!scaled && (COLUMNS * cell_w) / ratio > page_w - 2 * SIDE) cell_w = Math.floor(cell * pixel);
      cell_h = Math.ceil(font_size * ratio);
      if (scaled) {
        scale = Math.min(page_w / ((COLUMNS * cell_w) / ratio), Math.max(height, 0) / ((ROWS * cell_h) / ratio));
      }
    }
    const term_w = (COLUMNS * cell_w) / ratio;
    const term_h = (ROWS * cell_h) / ratio;
    const w = term_w * scale;
    const h = term_h * scale;
    // On whole device pixels, so the terminal is never resampled; not far
    // below the hint when there is much more room than the screen takes.
    const snap = (css) => Math.floor(Math.max(0, css) * ratio) / ratio;
    return {
      ratio, cell, pixel, cell_w, cell_h, scale, term_w, term_h, width: w, height: h, font_size,
      whole: scale === 1 && Number.isInteger(pixel),  // font pixels of whole device pixels
      left: snap((page_w - w) / 2),
      top: snap(Math.min((height - h) / 2, Math.max(16, h * 0.15))),
    };
  }

  function apply() {
    plan = make_plan();
    const style = document.documentElement.style;
    style.setProperty('--screen-w', plan.width + 'px');
    style.setProperty('--screen-h', plan.height + 'px');
    style.setProperty('--screen-left', plan.left + 'px');
    style.setProperty('--screen-top', plan.top + 'px');
    style.setProperty('--term-w', plan.term_w + 'px');
    style.setProperty('--term-h', plan.term_h + 'px');
    style.setProperty('--term-scale', String(plan.scale));
    for (const listener of listeners) listener(plan);
  }

  let ratio_query = null;
  function watch_ratio() {
    // A new device-pixel ratio (zoom, another monitor) asks for a new plan.
    if (ratio_query) ratio_query.removeEventListener('change', on_ratio);
    ratio_query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    ratio_query.addEventListener('change', on_ratio);
  }
  function on_ratio() { watch_ratio(); apply(); }

  apply();
  watch_ratio();
  window.addEventListener('resize', apply);
  document.addEventListener('fullscreenchange', apply);
  document.documentElement.classList.add('js');

  return {
    plan: () => plan,
    on_change: (listener) => listeners.push(listener),
    apply,
  };
})();
