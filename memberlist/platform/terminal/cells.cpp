// The half-block encoder. Per changed cell it picks the cheapest of the
// upper half block, the lower half block with the colours swapped, and a
// blank in the background colour, from the colours the terminal is already
// set to, and moves the cursor only over cells it skips.
#include "cells.h"

#include <cstring>

#include "dac.h"

namespace {

const char UPPER_HALF[] = "\xE2\x96\x80";  // U+2580
const char LOWER_HALF[] = "\xE2\x96\x84";  // U+2584
const char FULL_BLOCK[] = "\xE2\x96\x88";  // U+2588
constexpr uint32_t NONE = 0xFFFFFFFFu;

void put_int(std::string& out, unsigned v) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out.push_back(digits[--n]);
}

void put_hex2(std::string& out, uint8_t v) {
  static const char hex[] = "0123456789abcdef";
  out.push_back(hex[v >> 4]);
  out.push_back(hex[v & 15]);
}

// One colour's SGR parameters: 38/48 ; 5 ; entry, 38/48 ; 2 ; r ; g ; b,
// or the console's 30-37, 90-97 and 40-47, 100-107.
void put_colour(std::string& out, term_encoder colours, bool fg, uint32_t key) {
  if (colours == term_encoder::cells_16) {
    put_int(out, (fg ? 30u : 40u) + (key >= 8 ? 60u : 0u) + (key & 7));
    return;
  }
  out += fg ? "38;" : "48;";
  if (colours != term_encoder::cells_rgb) {
    out += "5;";
    put_int(out, key);
  } else {
    out += "2;";
    put_int(out, (key >> 16) & 0xFF);
    out.push_back(';');
    put_int(out, (key >> 8) & 0xFF);
    out.push_back(';');
    put_int(out, key & 0xFF);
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
    if (col - p.col > 1) put_int(out, static_cast<unsigned>(col - p.col));
    out.push_back('C');
  } else {
    out += "\x1b[";
    put_int(out, static_cast<unsigned>(row + 1));
    out.push_back(';');
    put_int(out, static_cast<unsigned>(col + 1));
    out.push_back('H');
  }
  p.row = row;
  p.col = col;
}

// One cell showing `top` over `bottom`, drawn with the fewest colour changes.
void put_cell(std::string& out, pen& p, uint32_t top, uint32_t bottom) {
  if (top == bottom) {
    if (p.bg == top) {
      out.push_back(' ');
    } else if (p.fg == top) {
      out += FULL_BLOCK;
    } else {
      set_colours(out, p, NONE, top);
      out.push_back(' ');
    }
  } else {
    const int upper = (p.fg != top) + (p.bg != bottom);
    const int lower = (p.fg != bottom) + (p.bg != top);
    if (lower < upper) {
      set_colours(out, p, bottom, top);
      out += LOWER_HALF;
    } else {
      set_colours(out, p, top, bottom);
      out += UPPER_HALF;
    }
  }
  ++p.col;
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
    put_int(out, static_cast<unsigned>(k));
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

void cells_begin(cells_state& s, const term_layout& layout, term_encoder colours) {
  s.layout = layout;
  s.colours = colours;
  s.palette = colours == term_encoder::cells;
  s.shown.assign(static_cast<size_t>(layout.px_w) * static_cast<size_t>(layout.px_h), 0);
  s.shown_valid = false;
  for (bool& v : s.programmed_valid) v = false;
}

void cells_encode(cells_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out) {
  const term_layout& l = s.layout;
  if (s.palette) {
    bool used[256] = {};
    for (int y = 0; y < l.px_h; ++y) {
      const uint8_t* row = frame + static_cast<size_t>(l.row_src[static_cast<size_t>(y)]) * 320;
      for (int x = 0; x < l.px_w; ++x) used[row[l.col_src[static_cast<size_t>(x)]]] = true;
    }
    program_palette(s, used, levels, out);
  }
  // What a cell names for each entry: the entry itself, or the colour it shows.
  uint32_t rgb[256];
  if (!s.palette) {
    for (int k = 0; k < 256; ++k) {
      rgb[k] = rgb_of(levels, static_cast<uint8_t>(k));
      if (s.colours == term_encoder::cells_256) rgb[k] = nearest_xterm256(rgb[k]);
      if (s.colours == term_encoder::cells_16) rgb[k] = nearest_console16(rgb[k]);
    }
  }
  pen p{s.colours};
  for (int r = 0; r < l.rows; ++r) {
    const uint8_t* upper = frame + static_cast<size_t>(l.row_src[static_cast<size_t>(2 * r)]) * 320;
    const uint8_t* lower = frame + static_cast<size_t>(l.row_src[static_cast<size_t>(2 * r + 1)]) * 320;
    uint32_t* shown_top = s.shown.data() + static_cast<size_t>(2 * r) * static_cast<size_t>(l.px_w);
    uint32_t* shown_bottom = shown_top + l.px_w;
    for (int c = 0; c < l.cols; ++c) {
      const uint16_t x = l.col_src[static_cast<size_t>(c)];
      const uint32_t top = s.palette ? upper[x] : rgb[upper[x]];
      const uint32_t bottom = s.palette ? lower[x] : rgb[lower[x]];
      if (s.shown_valid && shown_top[c] == top && shown_bottom[c] == bottom) continue;
      move_to(out, p, l.row + r, l.col + c);
      put_cell(out, p, top, bottom);
      shown_top[c] = top;
      shown_bottom[c] = bottom;
    }
  }
  if (p.fg != NONE || p.bg != NONE) out += "\x1b[m";
  s.shown_valid = true;
}
