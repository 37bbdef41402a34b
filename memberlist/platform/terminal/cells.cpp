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
// Can't clash with a real key: palette entries stop at 255 and packed colours at 0xFFFFFF.
constexpr uint32_t NONE = 0xFFFFFFFFu;

// Digits come out lowest first and are pushed in reverse. The do-while makes 0 print as "0", and
// 12 places hold the 10 digits of the largest 32-bit value.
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

// One colour's SGR parameters: 38/48 ; 5 ; entry, or 38/48 ; 2 ; r ; g ; b.
void put_colour(std::string& out, bool palette, bool fg, uint32_t key) {
  out += fg ? "38;" : "48;";
  if (palette) {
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

// What this frame's own output has set so far. The starting values match no key and no position,
// so the first cell drawn sends its colours and an absolute move.
struct pen {
  bool palette;
  uint32_t fg = NONE;
  uint32_t bg = NONE;
  int row = -1;  // the cursor, from 0
  int col = -1;
};

void set_colours(std::string& out, pen& p, uint32_t fg, uint32_t bg) {
  const bool want_fg = fg != NONE && fg != p.fg;
  const bool want_bg = bg != NONE && bg != p.bg;
  // Without this return an empty "\x1b[m" would go out, which resets both colours while the pen
  // still held the old ones.
  if (!want_fg && !want_bg) return;
  out += "\x1b[";
  if (want_fg) put_colour(out, p.palette, true, fg);
  if (want_fg && want_bg) out.push_back(';');
  if (want_bg) put_colour(out, p.palette, false, bg);
  out.push_back('m');
  if (want_fg) p.fg = fg;
  if (want_bg) p.bg = bg;
}

void move_to(std::string& out, pen& p, int row, int col) {
  if (p.row == row && p.col == col) return;
  // From column 4 to 9 this sends "\x1b[5C"; a step of one leaves the count out, as 1 is the
  // default. Any other move is absolute, with positions counted from 1.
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
    // Counts the colour changes each block needs. With fg 5 and bg 7, a cell of 7 over 5 costs two
    // for the upper block and none for the lower. A tie goes to the upper.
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
  // Every branch prints one single-column character, so the pen follows the terminal's cursor and
  // a neighbouring cell needs no move.
  ++p.col;
}

uint32_t rgb_of(const uint8_t* levels, uint8_t index) {
  const uint8_t* l = levels + 3 * index;
  return static_cast<uint32_t>(dac_level_8bit(l[0])) << 16 | static_cast<uint32_t>(dac_level_8bit(l[1])) << 8 |
         dac_level_8bit(l[2]);
}

// OSC 4 for every entry whose levels differ from those set, all in one string.
void program_palette(cells_state& s, const uint8_t* levels, std::string& out) {
  bool open = false;
  for (int k = 0; k < 256; ++k) {
    const uint8_t* l = levels + 3 * k;
    if (s.programmed_valid && std::memcmp(s.programmed + 3 * k, l, 3) == 0) continue;
    // The first changed entry opens the sequence and later ones join it with a semicolon. When
    // nothing changed it is never opened, so nothing is appended.
    out += open ? ";" : "\x1b]4;";
    open = true;
    put_int(out, static_cast<unsigned>(k));
    out += ";rgb:";
    put_hex2(out, dac_level_8bit(l[0]));
    out.push_back('/');
    put_hex2(out, dac_level_8bit(l[1]));
    out.push_back('/');
    put_hex2(out, dac_level_8bit(l[2]));
  }
  if (open) out += "\x1b\\";
  // Recorded once appended, not once delivered: the caller must send `out` whole, or start over
  // with cells_begin.
  std::memcpy(s.programmed, levels, sizeof s.programmed);
  s.programmed_valid = true;
}

}  // namespace

void cells_begin(cells_state& s, const term_layout& layout, bool palette) {
  s.layout = layout;
  s.palette = palette;
  // Zero is itself a valid key (entry 0, or black), so the flag, not the contents, forces the
  // first full paint.
  s.shown.assign(static_cast<size_t>(layout.px_w) * static_cast<size_t>(layout.px_h), 0);
  s.shown_valid = false;
  s.programmed_valid = false;
}

void cells_encode(cells_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out) {
  const term_layout& l = s.layout;
  if (s.palette) program_palette(s, levels, out);
  uint32_t rgb[256];
  if (!s.palette) {
    for (int k = 0; k < 256; ++k) rgb[k] = rgb_of(levels, static_cast<uint8_t>(k));
  }
  pen p{s.palette};
  for (int r = 0; r < l.rows; ++r) {
    const uint8_t* upper = frame + static_cast<size_t>(l.row_src[static_cast<size_t>(2 * r)]) * 320;
    const uint8_t* lower = frame + static_cast<size_t>(l.row_src[static_cast<size_t>(2 * r + 1)]) * 320;
    uint32_t* shown_top = s.shown.data() + static_cast<size_t>(2 * r) * static_cast<size_t>(l.px_w);
    uint32_t* shown_bottom = shown_top + l.px_w;
    for (int c = 0; c < l.cols; ++c) {
      const uint16_t x = l.col_src[static_cast<size_t>(c)];
      const uint32_t top = s.palette ? upper[x] : rgb[upper[x]];
      const uint32_t bottom = s.palette ? lower[x] : rgb[lower[x]];
      // In palette mode the keys are entry numbers, so a cell whose entry only changed colour is
      // skipped; program_palette has already recoloured it.
      if (s.shown_valid && shown_top[c] == top && shown_bottom[c] == bottom) continue;
      move_to(out, p, l.row + r, l.col + c);
      put_cell(out, p, top, bottom);
      shown_top[c] = top;
      shown_bottom[c] = bottom;
    }
  }
  // Lets the next frame start from a fresh pen. With no colour set nothing is added, so an
  // unchanged picture leaves `out` as it was, which terminal_present detects by its size.
  if (p.fg != NONE || p.bg != NONE) out += "\x1b[m";
  s.shown_valid = true;
}
