// The cell encoder. Where the picture is smaller than the frame, each cell
// is drawn in two colours from the source pixels it covers: the one that
// covers most (the ground) and the one that stands out most from it (the
// ink); each part is ink where ink covers a good share of it, weighing
// each source pixel by how much of it lies in the part, so strokes keep
// their shapes and the gaps between them stay; a star or a thin line too
// small for any part still shows in the part it covers most. A cell of one
// colour shows it exactly, and at sizes where a part is one source pixel or
// less each part is its pixel. A cell of more than two colours there is
// drawn in its most common one and the one farthest from it, each part in
// the nearer. Per changed cell it picks the cheaper of the block and its
// complement with the colours swapped, from the colours the terminal is
// already set to, and moves the cursor only over cells it skips.
#include "cells.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dac.h"
#include "decimal.h"

namespace {

// Can't clash with a real key: palette entries stop at 255 and packed colours at 0xFFFFFF.
constexpr uint32_t NONE = 0xFFFFFFFFu;

void put_hex2(std::string& out, uint8_t v) {
  static const char hex[] = "0123456789abcdef";
  out.push_back(hex[v >> 4]);
  out.push_back(hex[v & 15]);
}

// One colour's SGR parameters: 38/48 ; 5 ; entry, 38/48 ; 2 ; r ; g ; b,
// or the console's 30-37, 90-97 and 40-47, 100-107.
void put_colour(std::string& out, term_encoder colours, bool fg, uint32_t key) {
  if (colours == term_encoder::cells_16) {
    put_decimal(out, (fg ? 30u : 40u) + (key >= 8 ? 60u : 0u) + (key & 7));
    return;
  }
  out += fg ? "38;" : "48;";
  if (colours != term_encoder::cells_rgb) {
    out += "5;";
    put_decimal(out, key);
  } else {
    out += "2;";
    put_decimal(out, (key >> 16) & 0xFF);
    out.push_back(';');
    put_decimal(out, (key >> 8) & 0xFF);
    out.push_back(';');
    put_decimal(out, key & 0xFF);
  }
}

struct pen {
  term_encoder colours;
  uint32_t fg = NONE;
  uint32_t bg = NONE;
  int row = -1;  // the cursor, from 0
  int col = -1;
};

void set_colours(std::string& out, pen& p, uint32_t fg, uint32_t bg) {
  const bool want_fg = fg != NONE && fg != p.fg;
  const bool want_bg = bg != NONE && bg != p.bg;
  if (!want_fg && !want_bg) return;
  out += "\x1b[";
  if (want_fg) put_colour(out, p.colours, true, fg);
  if (want_fg && want_bg) out.push_back(';');
  if (want_bg) put_colour(out, p.colours, false, bg);
  out.push_back('m');
  if (want_fg) p.fg = fg;
  if (want_bg) p.bg = bg;
}

void move_to(std::string& out, pen& p, int row, int col) {
  if (p.row == row && p.col == col) return;
  if (p.row == row && col > p.col && p.col >= 0) {
    out += "\x1b[";
    if (col - p.col > 1) put_decimal(out, static_cast<unsigned>(col - p.col));
    out.push_back('C');
  } else {
    out += "\x1b[";
    put_decimal(out, static_cast<unsigned>(row + 1));
    out.push_back(';');
    put_decimal(out, static_cast<unsigned>(col + 1));
    out.push_back('H');
  }
  p.row = row;
  p.col = col;
}

// One cell: `fg` on the parts in `pattern`, `bg` on the rest, drawn with the
// block or its complement in swapped colours, whichever changes fewer colours.
void put_block(std::string& out, pen& p, const std::vector<std::string>& glyphs, uint32_t fg, uint32_t bg,
               unsigned pattern) {
  const unsigned full = static_cast<unsigned>(glyphs.size() - 1);
  // A colour a block does not show need not be set.
  auto cost = [&p, full](uint32_t f, uint32_t b, unsigned pat) {
    return (pat != 0 && p.fg != f) + (pat != full && p.bg != b);
  };
  if (cost(bg, fg, full & ~pattern) < cost(fg, bg, pattern)) {
    std::swap(fg, bg);
    pattern = full & ~pattern;
  }
  set_colours(out, p, pattern != 0 ? fg : NONE, pattern != full ? bg : NONE);
  out += glyphs[pattern];
  ++p.col;
}

void put_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

uint32_t rgb_of(const uint8_t* levels, uint8_t index) {
  const uint8_t* l = levels + 3 * index;
  return static_cast<uint32_t>(dac_level_8bit(l[0])) << 16 | static_cast<uint32_t>(dac_level_8bit(l[1])) << 8 |
         dac_level_8bit(l[2]);
}

// OSC 4 for every entry on screen whose levels differ from those set, all in one string.
void program_palette(cells_state& s, const bool* used, const uint8_t* levels, std::string& out) {
  bool open = false;
  for (int k = 0; k < 256; ++k) {
    const uint8_t* l = levels + 3 * k;
    if (!used[k] || (s.programmed_valid[k] && std::memcmp(s.programmed + 3 * k, l, 3) == 0)) continue;
    out += open ? ";" : "\x1b]4;";
    open = true;
    put_decimal(out, static_cast<unsigned>(k));
    out += ";rgb:";
    put_hex2(out, dac_level_8bit(l[0]));
    out.push_back('/');
    put_hex2(out, dac_level_8bit(l[1]));
    out.push_back('/');
    put_hex2(out, dac_level_8bit(l[2]));
    std::memcpy(s.programmed + 3 * k, l, 3);
    s.programmed_valid[k] = true;
  }
  if (open) out += "\x1b\\";
}

const uint8_t CUBE[6] = {0, 95, 135, 175, 215, 255};
const uint32_t CONSOLE[16] = {0x000000, 0xaa0000, 0x00aa00, 0xaa5500, 0x0000aa, 0xaa00aa, 0x00aaaa, 0xaaaaaa,
                              0x555555, 0xff5555, 0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff};

int distance(uint32_t a, uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 255) - static_cast<int>((b >> 16) & 255);
  const int dg = static_cast<int>((a >> 8) & 255) - static_cast<int>((b >> 8) & 255);
  const int db = static_cast<int>(a & 255) - static_cast<int>(b & 255);
  // Weighted as the eye weighs them, roughly.
  return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

}  // namespace

uint32_t xterm256_rgb(uint8_t k) {
  if (k < 16) return CONSOLE[k];
  if (k >= 232) {
    const uint32_t v = 8u + 10u * (k - 232u);
    return v << 16 | v << 8 | v;
  }
  const int i = k - 16;
  return static_cast<uint32_t>(CUBE[i / 36]) << 16 | static_cast<uint32_t>(CUBE[i / 6 % 6]) << 8 | CUBE[i % 6];
}

uint32_t console16_rgb(uint8_t k) { return CONSOLE[k & 15]; }

uint8_t nearest_xterm256(uint32_t rgb) {
  int best = 16;
  int best_d = distance(rgb, xterm256_rgb(16));
  for (int k = 17; k < 256; ++k) {
    const int d = distance(rgb, xterm256_rgb(static_cast<uint8_t>(k)));
    if (d < best_d) {
      best = k;
      best_d = d;
    }
  }
  return static_cast<uint8_t>(best);
}

uint8_t nearest_console16(uint32_t rgb) {
  int best = 0;
  int best_d = distance(rgb, CONSOLE[0]);
  for (int k = 1; k < 16; ++k) {
    const int d = distance(rgb, CONSOLE[k]);
    if (d < best_d) {
      best = k;
      best_d = d;
    }
  }
  return static_cast<uint8_t>(best);
}

uint32_t cell_glyph(term_shape shape, unsigned pattern) {
  // Parts numbered left to right, then top to bottom; the glyph's ink on the set ones.
  static const uint32_t HALVES[4] = {' ', 0x2580, 0x2584, 0x2588};
  static const uint32_t QUADRANTS[16] = {' ',    0x2598, 0x259D, 0x2580, 0x2596, 0x258C, 0x259E, 0x259B,
                                         0x2597, 0x259A, 0x2590, 0x259C, 0x2584, 0x2599, 0x259F, 0x2588};
  if (shape == term_shape::halves) return HALVES[pattern];
  if (shape == term_shape::quadrants) return QUADRANTS[pattern];
  // Sextants: all but the empty, full, left-half and right-half patterns, in order.
  if (pattern == 0) return ' ';
  if (pattern == 63) return 0x2588;
  if (pattern == 21) return 0x258C;
  if (pattern == 42) return 0x2590;
  return 0x1FB00 + pattern - 1 - (pattern > 21) - (pattern > 42);
}

void cells_begin(cells_state& s, const term_layout& layout, term_encoder colours) {
  s.glyphs.clear();
  const unsigned parts = static_cast<unsigned>(shape_across(layout.shape) * shape_down(layout.shape));
  for (unsigned pattern = 0; pattern < (1u << parts); ++pattern) {
    s.glyphs.emplace_back();
    put_utf8(s.glyphs.back(), cell_glyph(layout.shape, pattern));
  }
  s.layout = layout;
  s.colours = colours;
  s.palette = colours == term_encoder::cells;
  s.shown.assign(static_cast<size_t>(layout.px_w) * static_cast<size_t>(layout.px_h), 0);
  s.shown_valid = false;
  s.named_valid = false;
  for (bool& v : s.programmed_valid) v = false;
}

namespace {

// A bright colour this much (of 504) above the ground is ink that is kept
// even where it covers little of its cell: a star, a one-pixel line.
constexpr int INK = 64;

// A part is ink where ink covers at least this share of it: less than half,
// so that a stroke of one source row in parts of nearly two rows still
// shows where most of it falls in one of them (and where it falls evenly
// across two, the rule for ink too small for any part keeps it in a cell of
// its own), yet enough that a gap of two rows between strokes stays open
// nearly wherever it falls, and one of three always.
constexpr int INK_SHARE_NUM = 2;
constexpr int INK_SHARE_DEN = 5;

}  // namespace

void cells_picture(const term_layout& l, const uint8_t* frame, const uint8_t* levels, std::vector<uint8_t>& out) {
  const size_t w = static_cast<size_t>(l.px_w);
  out.resize(w * static_cast<size_t>(l.px_h));
  if (l.px_w >= 320 && l.px_h >= 200) {
    // Each picture pixel is one source pixel.
    for (int y = 0; y < l.px_h; ++y) {
      const uint8_t* src = frame + l.row_src[static_cast<size_t>(y)] * 320;
      uint8_t* dst = out.data() + static_cast<size_t>(y) * w;
      for (int x = 0; x < l.px_w; ++x) dst[x] = src[l.col_src[static_cast<size_t>(x)]];
    }
    return;
  }
  const int across = shape_across(l.shape);
  const int down = shape_down(l.shape);
  const int parts = across * down;
  uint32_t rgb[256];
  int luma[256];
  for (int k = 0; k < 256; ++k) {
    rgb[k] = rgb_of(levels, static_cast<uint8_t>(k));
    luma[k] = 2 * levels[3 * k] + 5 * levels[3 * k + 1] + levels[3 * k + 2];
  }
  const std::vector<term_cover>& xs = l.col_cover;
  const std::vector<term_cover>& ys = l.row_cover;
  const std::vector<int>& xw = l.col_weight;
  const std::vector<int>& yw = l.row_weight;
  // Every part weighs the same in all: its source pixels' weights, in 1/n
  // of a source pixel, sum to 320 across where columns are made smaller and
  // to 200 down where rows are, else to 1.
  const int whole = (l.px_w < 320 ? 320 : 1) * (l.px_h < 200 ? 200 : 1);
  // How much of each part each colour covers, and of the whole cell.
  int part_area[6][256] = {};
  int area[256] = {};
  uint8_t seen[256];
  bool inky[256] = {};
  for (int cy = 0; cy < l.px_h / down; ++cy) {
    for (int cx = 0; cx < l.px_w / across; ++cx) {
      const int px0 = cx * across;
      const int py0 = cy * down;
      const int sx0 = xs[static_cast<size_t>(px0)].first;
      const term_cover& xl = xs[static_cast<size_t>(px0 + across - 1)];
      const int sx1 = xl.first + xl.count - 1;
      const int sy0 = ys[static_cast<size_t>(py0)].first;
      const term_cover& yl = ys[static_cast<size_t>(py0 + down - 1)];
      const int sy1 = yl.first + yl.count - 1;
      auto at = [&](int i) { return static_cast<size_t>(py0 + i / across) * w + static_cast<size_t>(px0 + i % across); };
      // Most cells are of one colour: that is seen without weighing.
      const uint8_t first = frame[sy0 * 320 + sx0];
      bool uniform = true;
      for (int sy = sy0; sy <= sy1 && uniform; ++sy) {
        const uint8_t* row = frame + sy * 320;
        for (int sx = sx0; sx <= sx1 && uniform; ++sx) uniform = row[sx] == first;
      }
      if (uniform) {
        for (int i = 0; i < parts; ++i) out[at(i)] = first;
        continue;
      }
      // Each part's source pixels, weighed by how much of each it covers.
      int distinct = 0;
      for (int i = 0; i < parts; ++i) {
        const term_cover& xspan = xs[static_cast<size_t>(px0 + i % across)];
        const term_cover& yspan = ys[static_cast<size_t>(py0 + i / across)];
        for (int j = 0; j < yspan.count; ++j) {
          const int wy = yw[static_cast<size_t>(yspan.at + j)];
          const uint8_t* row = frame + (yspan.first + j) * 320 + xspan.first;
          for (int k = 0; k < xspan.count; ++k) {
            const int wv = wy * xw[static_cast<size_t>(xspan.at + k)];
            const uint8_t v = row[k];
            if (area[v] == 0) seen[distinct++] = v;
            area[v] += wv;
            part_area[i][v] += wv;
          }
        }
      }
      // The ground: the colour covering most; the ink: the other colour
      // that stands out most, by its area and its distance from the ground.
      uint8_t ground = seen[0];
      for (int j = 1; j < distinct; ++j) {
        if (area[seen[j]] > area[ground]) ground = seen[j];
      }
      uint8_t ink = ground;
      int64_t best = -1;
      for (int j = 0; j < distinct; ++j) {
        const uint8_t v = seen[j];
        const int64_t score = static_cast<int64_t>(area[v]) * distance(rgb[v], rgb[ground]);
        if (v != ground && score > best) {
          best = score;
          ink = v;
        }
      }
      // Every colour goes with the nearer of the two.
      for (int j = 0; j < distinct; ++j) {
        const uint8_t v = seen[j];
        inky[v] = v == ink || (v != ground && distance(rgb[v], rgb[ink]) < distance(rgb[v], rgb[ground]));
        area[v] = 0;
      }
      const bool shines = luma[ink] >= luma[ground] + INK;
      // A part is ink where ink covers a good share of it.
      int cover[6] = {};
      unsigned pattern = 0;
      int most = 0;
      for (int i = 0; i < parts; ++i) {
        for (int j = 0; j < distinct; ++j) {
          const uint8_t v = seen[j];
          if (inky[v]) cover[i] += part_area[i][v];
          part_area[i][v] = 0;
        }
        if (static_cast<int64_t>(cover[i]) * INK_SHARE_DEN >= static_cast<int64_t>(whole) * INK_SHARE_NUM) {
          pattern |= 1u << i;
        }
        most = std::max(most, cover[i]);
      }
      // Bright ink too small for a part of its own still shows, in the parts it covers most.
      if (pattern == 0 && shines) {
        for (int i = 0; i < parts; ++i) {
          if (cover[i] == most) pattern |= 1u << i;
        }
      }
      for (int i = 0; i < parts; ++i) out[at(i)] = (pattern >> i) & 1 ? ink : ground;
    }
  }
}

void cells_encode(cells_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out) {
  const term_layout& l = s.layout;
  cells_picture(l, frame, levels, s.picture);
  if (s.palette) {
    bool used[256] = {};
    for (const uint8_t v : s.picture) used[v] = true;
    program_palette(s, used, levels, out);
  }
  // What a cell names for each entry: the entry itself, or the colour it shows.
  // The nearest fixed colours are looked for again only for entries whose levels changed.
  uint32_t* rgb = s.named;
  if (!s.palette) {
    for (int k = 0; k < 256; ++k) {
      if (s.named_valid && std::memcmp(s.named_levels + 3 * k, levels + 3 * k, 3) == 0) continue;
      rgb[k] = rgb_of(levels, static_cast<uint8_t>(k));
      if (s.colours == term_encoder::cells_256) rgb[k] = nearest_xterm256(rgb[k]);
      if (s.colours == term_encoder::cells_16) rgb[k] = nearest_console16(rgb[k]);
    }
    std::memcpy(s.named_levels, levels, sizeof s.named_levels);
    s.named_valid = true;
  }
  pen p{s.colours};
  auto key_rgb = [&](uint32_t key) {
    if (s.colours == term_encoder::cells) return rgb_of(levels, static_cast<uint8_t>(key));
    if (s.colours == term_encoder::cells_256) return xterm256_rgb(static_cast<uint8_t>(key));
    if (s.colours == term_encoder::cells_16) return console16_rgb(static_cast<uint8_t>(key));
    return key;
  };
  const int across = shape_across(l.shape);
  const int down = shape_down(l.shape);
  const int parts = across * down;
  for (int r = 0; r < l.rows; ++r) {
    for (int c = 0; c < l.cols; ++c) {
      uint32_t key[6];
      bool same = s.shown_valid;
      for (int i = 0; i < parts; ++i) {
        const size_t at = static_cast<size_t>(r * down + i / across) * static_cast<size_t>(l.px_w) +
                          static_cast<size_t>(c * across + i % across);
        const uint8_t v = s.picture[at];
        key[i] = s.palette ? v : rgb[v];
        same = same && s.shown[at] == key[i];
        s.shown[at] = key[i];
      }
      if (same) continue;
      // The most common colour as the ground, the one farthest from it as the ink.
      uint32_t ground = key[0];
      int most = 0;
      for (int i = 0; i < parts; ++i) {
        int n = 0;
        for (int j = 0; j < parts; ++j) n += key[j] == key[i];
        if (n > most) {
          most = n;
          ground = key[i];
        }
      }
      const uint32_t ground_rgb = key_rgb(ground);
      uint32_t ink = ground;
      int far = -1;
      for (int i = 0; i < parts; ++i) {
        const int d = key[i] == ground ? -1 : distance(key_rgb(key[i]), ground_rgb);
        if (d > far) {
          far = d;
          ink = key[i];
        }
      }
      const uint32_t ink_rgb = key_rgb(ink);
      unsigned pattern = 0;
      for (int i = 0; i < parts; ++i) {
        const bool is_ink = key[i] == ink ||
                            (key[i] != ground && distance(key_rgb(key[i]), ink_rgb) < distance(key_rgb(key[i]), ground_rgb));
        if (is_ink) pattern |= 1u << i;
      }
      move_to(out, p, l.row + r, l.col + c);
      put_block(out, p, s.glyphs, ink, ground, pattern);
    }
  }
  if (p.fg != NONE || p.bg != NONE) out += "\x1b[m";
  s.shown_valid = true;
}
