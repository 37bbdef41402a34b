// A terminal reading the half-block stream, for tests: libvterm keeps the
// cells, the OSC 4 palette is kept here (libvterm leaves it to its user),
// and each cell is read back as the two colours it shows.
#pragma once
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cells.h"
#include "dac.h"
#include "layout.h"

// The source pixel that picture pixel (x, y) of the layout shows.
inline uint8_t sampled(const std::vector<uint8_t>& pixels, const term_layout& l, int x, int y) {
  return pixels[static_cast<size_t>(l.row_src[static_cast<size_t>(y)]) * 320 + l.col_src[static_cast<size_t>(x)]];
}

// The picture the cell encoders draw for a frame: the entry each part of a cell shows.
inline std::vector<uint8_t> cells_expected(const std::vector<uint8_t>& pixels, const uint8_t* levels,
                                           const term_layout& l) {
  std::vector<uint8_t> out;
  cells_picture(l, pixels.data(), levels, out);
  return out;
}
inline uint8_t at(const std::vector<uint8_t>& picture, const term_layout& l, int x, int y) {
  return picture[static_cast<size_t>(y) * static_cast<size_t>(l.px_w) + static_cast<size_t>(x)];
}

inline uint32_t rgb_of(const uint8_t* levels, uint8_t index) {
  return static_cast<uint32_t>(dac_level_8bit(levels[3 * index])) << 16 |
         static_cast<uint32_t>(dac_level_8bit(levels[3 * index + 1])) << 8 | dac_level_8bit(levels[3 * index + 2]);
}

// A terminal reading the cell stream: libvterm for the cells, and the OSC 4
// palette kept here (libvterm leaves it to its user).
struct fake_terminal {
  fake_terminal(const fake_terminal&) = delete;
  fake_terminal& operator=(const fake_terminal&) = delete;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  uint32_t palette[256] = {};
  int cols, rows;
  // A terminal whose palette starts as xterm's 256 colours (else all black).
  fake_terminal(int c, int r, const uint32_t* initial_palette = nullptr) : cols(c), rows(r) {
    if (initial_palette != nullptr) std::memcpy(palette, initial_palette, sizeof palette);
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
  }
  ~fake_terminal() { vterm_free(vt); }
  void feed(const std::string& s) {
    // OSC 4 strings are read here; the whole stream goes to libvterm.
    for (size_t at = s.find("\x1b]4;"); at != std::string::npos; at = s.find("\x1b]4;", at + 1)) {
      const size_t end = s.find("\x1b\\", at);
      if (end == std::string::npos) break;  // the rest comes with the next bytes
      std::string body = s.substr(at + 4, end - at - 4);
      size_t p = 0;
      while (p < body.size()) {
        const size_t semi = body.find(';', p);
        const int k = std::stoi(body.substr(p, semi - p));
        const size_t next = body.find(';', semi + 1);
        const std::string given = body.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
        if (given == "?") break;  // a query, not a colour
        EXPECT_EQ(given.size(), 12u) << given;
        if (given.size() != 12) break;
        palette[k] = static_cast<uint32_t>(std::stoul(given.substr(4, 2), nullptr, 16)) << 16 |
                     static_cast<uint32_t>(std::stoul(given.substr(7, 2), nullptr, 16)) << 8 |
                     static_cast<uint32_t>(std::stoul(given.substr(10, 2), nullptr, 16));
        p = next == std::string::npos ? body.size() : next + 1;
      }
    }
    vterm_input_write(vt, s.data(), s.size());
  }
  uint32_t colour(const VTermColor& c) const {
    if (VTERM_COLOR_IS_INDEXED(&c)) return palette[c.indexed.idx];
    return static_cast<uint32_t>(c.rgb.red) << 16 | static_cast<uint32_t>(c.rgb.green) << 8 | c.rgb.blue;
  }
  // The character a cell shows (0 for none).
  uint32_t character(int row, int col) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
    return cell.chars[0];
  }
  // The colours of each part of a cell of block elements of `shape`, left
  // to right, top to bottom; false for a cell never drawn or another character.
  bool parts(int row, int col, term_shape shape, uint32_t* out) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
    const int n = shape_across(shape) * shape_down(shape);
    for (unsigned pattern = 0; pattern < (1u << n); ++pattern) {
      if (cell_glyph(shape, pattern) != cell.chars[0]) continue;
      for (int i = 0; i < n; ++i) out[i] = colour((pattern >> i) & 1 ? cell.fg : cell.bg);
      return true;
    }
    return false;
  }
  // The colours a cell shows above and below; false for a cell never drawn.
  bool cell(int row, int col, uint32_t& top, uint32_t& bottom) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
    const uint32_t ch = cell.chars[0];
    if (ch == 0) return false;
    const uint32_t fg = colour(cell.fg);
    const uint32_t bg = colour(cell.bg);
    if (ch == 0x2580) {
      top = fg, bottom = bg;
    } else if (ch == 0x2584) {
      top = bg, bottom = fg;
    } else if (ch == 0x2588) {
      top = bottom = fg;
    } else if (ch == ' ') {
      top = bottom = bg;
    } else {
      return false;
    }
    return true;
  }
};

