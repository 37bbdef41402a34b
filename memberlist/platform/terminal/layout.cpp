// The size plan: the largest 4:3 picture the terminal has room for, measured
// in the terminal's own pixels so that tall or wide cells do not stretch it.
#include "layout.h"

#include <algorithm>

namespace {

// The largest w x h with w/h = 4/3 inside avail_w x avail_h, where one unit
// across is unit_w wide and one unit down unit_h tall (in pixels).
void fit_43(int avail_w, int avail_h, int unit_w, int unit_h, int& w, int& h) {
  w = avail_w;
  h = static_cast<int>((static_cast<int64_t>(w) * unit_w * 3 + 2 * unit_h) / (4 * unit_h));
  if (h > avail_h) {
    h = avail_h;
    w = static_cast<int>((static_cast<int64_t>(h) * unit_h * 4 + (3 * unit_w) / 2) / (3 * unit_w));
    w = std::min(w, avail_w);
  }
  w = std::max(w, 1);
  h = std::max(h, 1);
}

}  // namespace

// In units of 1/n of a source pixel, picture pixel i of n spans
// [i * src, (i + 1) * src) and source pixel k spans [k * n, (k + 1) * n).
// Enlarged, a picture pixel is the one source pixel it shows.
void cover_map(int src, int n, const std::vector<uint16_t>& nearest, std::vector<term_cover>& spans,
               std::vector<int>& weights) {
  spans.resize(static_cast<size_t>(n));
  weights.clear();
  if (n >= src) {
    weights.push_back(1);
    for (size_t i = 0; i < nearest.size(); ++i) spans[i] = {nearest[i], 1, 0};
    return;
  }
  for (int i = 0; i < n; ++i) {
    const int first = i * src / n;
    const int last = ((i + 1) * src - 1) / n;
    spans[static_cast<size_t>(i)] = {first, last - first + 1, static_cast<int>(weights.size())};
    for (int k = first; k <= last; ++k) {
      weights.push_back(std::min((k + 1) * n, (i + 1) * src) - std::max(k * n, i * src));
    }
  }
}

void nearest_map(int src, int n, std::vector<uint16_t>& out) {
  out.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The source pixel under the centre of picture pixel i.
    out[static_cast<size_t>(i)] = static_cast<uint16_t>((static_cast<int64_t>(2 * i + 1) * src) / (2 * n));
  }
}

term_layout plan_picture(term_encoder encoder, const term_size& size, term_shape shape) {
  term_layout l;
  l.encoder = encoder;
  l.shape = shape;
  const int cols = std::max(size.cols, 1);
  const int rows = std::max(size.rows, 1);
  const bool known = size.cell_w > 0 && size.cell_h > 0;
  const int cw = known ? size.cell_w : ASSUMED_CELL_W;
  const int ch = known ? size.cell_h : ASSUMED_CELL_H;
  if (known) {
    l.cell_w = cw;
    l.cell_h = ch;
  }
  switch (term_encoder_of(encoder).layout) {
    case term_layout_kind::cells: {
      // A cell's part is 1/across of a cell wide and 1/down of it tall.
      const int across = shape_across(shape);
      const int down = shape_down(shape);
      fit_43(std::min(cols * across, MAX_CELL_PIXELS), rows * down, cw * down, ch * across, l.px_w, l.px_h);
      l.cols = (l.px_w + across - 1) / across;
      l.rows = (l.px_h + down - 1) / down;
      l.px_w = l.cols * across;
      l.px_h = l.rows * down;
      break;
    }
    case term_layout_kind::pixels: {
      // The last row stays free: an image reaching the bottom would scroll the screen.
      int avail_w = cols * cw;
      int avail_h = std::max(rows - 1, 1) * ch;
      if (size.graphic_w > 0) avail_w = std::min(avail_w, size.graphic_w);
      if (size.graphic_h > 0) avail_h = std::min(avail_h, size.graphic_h);
      fit_43(avail_w, avail_h, 1, 1, l.px_w, l.px_h);
      l.cols = (l.px_w + cw - 1) / cw;
      l.rows = (l.px_h + ch - 1) / ch;
      break;
    }
    case term_layout_kind::scaled: {
      int w = 0;
      int h = 0;
      fit_43(cols * cw, rows * ch, 1, 1, w, h);
      l.cols = std::clamp((w + cw / 2) / cw, 1, cols);
      l.rows = std::clamp((h + ch / 2) / ch, 1, rows);
      l.px_w = 320;
      l.px_h = 200;
      break;
    }
  }
  l.col = (cols - l.cols) / 2;
  l.row = std::max((rows - l.rows) / 2, 0);
  nearest_map(320, l.px_w, l.col_src);
  nearest_map(200, l.px_h, l.row_src);
  cover_map(320, l.px_w, l.col_src, l.col_cover, l.col_weight);
  cover_map(200, l.px_h, l.row_src, l.row_cover, l.row_weight);
  return l;
}
