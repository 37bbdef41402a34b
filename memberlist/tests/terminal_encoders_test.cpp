// The terminal encoders and parsers on the intro's own frames: the layout for
// terminals of several shapes, the answers told apart from keys, and each
// encoder's output read back the way a terminal reads it (libvterm for the
// cells, libsixel's decoder for sixel, libpng for the kitty images), compared
// with the frame scaled by the same plan.
#include <gtest/gtest.h>
#include <sixel.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "answers.h"
#include "capture_run.h"
#include "cells.h"
#include "intro.h"
#include "kitty.h"
#include "layout.h"
#include "png_read.h"
#include "dac.h"
#include "sixels.h"
#include "terminal_screen.h"

namespace {

// ---- Layout ----

struct layout_case {
  // Shown through SCOPED_TRACE, so a failed expectation in the loop says which terminal shape it
  // came from.
  const char* name;
  term_encoder encoder;
  term_size size;
  // The first four count cells, with col and row zero-based; px_w and px_h count picture pixels.
  // For half-blocks a cell is one pixel wide and two high, so 24 rows give px_h 48, while for
  // sixel they are real screen pixels.
  int col, row, cols, rows, px_w, px_h;
};

TEST(TerminalLayout, LargestFourByThreeForTheTerminalAndItsCells) {
  // Each expectation follows from a 4:3 picture centred with the odd cell dropped. Square cells:
  // 50 rows of 10 are 500 pixels high, which wants 667 across, so 67 columns, and (160 - 67) / 2
  // gives column 46. Sixel: 23 free rows of 13 are 299 high and 399 wide, which covers 67 columns
  // of 6. Capped at 100 high, the picture is 133 wide and takes 23 by 8 cells.
  const layout_case cases[] = {
      // 80x24, cell shape unknown (1:2 assumed): the rows limit it.
      {"small", term_encoder::cells, {80, 24, 0, 0, 0, 0}, 8, 0, 64, 24, 64, 48},
      // Wide enough for all 320 columns: 240 pixel rows in 120 cells.
      {"wide", term_encoder::cells, {400, 130, 8, 16, 0, 0}, 40, 5, 320, 120, 320, 240},
      // Square cells: half-blocks are twice as wide as tall, so fewer columns.
      {"square cells", term_encoder::cells_rgb, {160, 50, 10, 10, 0, 0}, 46, 0, 67, 50, 67, 100},
      // 320 columns but 100 rows: the height decides.
      {"320x100", term_encoder::cells, {320, 100, 10, 20, 0, 0}, 26, 0, 267, 100, 267, 200},
      // Sixel in pixels, the last row left free.
      {"sixel", term_encoder::sixel, {80, 24, 6, 13, 0, 0}, 6, 0, 67, 23, 399, 299},
      {"sixel capped", term_encoder::sixel, {80, 24, 6, 13, 200, 100}, 28, 8, 23, 8, 133, 100},
      // Kitty: a cell box; the terminal scales the 320x200 image into it.
      {"kitty", term_encoder::kitty, {100, 40, 9, 18, 0, 0}, 0, 1, 100, 38, 320, 200},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.name);
    const term_layout l = plan_picture(c.encoder, c.size);
    EXPECT_EQ(l.col, c.col);
    EXPECT_EQ(l.row, c.row);
    EXPECT_EQ(l.cols, c.cols);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.px_w, c.px_w);
    EXPECT_EQ(l.px_h, c.px_h);
    // The maps hold one source index per picture pixel. `sampled` indexes them without a bounds
    // check, so their lengths must match px_w and px_h.
    ASSERT_EQ(l.col_src.size(), static_cast<size_t>(l.px_w));
    ASSERT_EQ(l.row_src.size(), static_cast<size_t>(l.px_h));
    EXPECT_LE(l.col + l.cols, c.size.cols);
    EXPECT_LE(l.row + l.rows, c.size.rows);
  }
}

TEST(TerminalLayout, NearestMapsKeepEverySourcePixelWhenEnlarging) {
  // 200 rows to 240: every source row shown, every fifth twice, in order.
  std::vector<uint16_t> m;
  // The expected values are those of sampling at pixel centres, (i + 0.5) * 200 / 240 rounded
  // down. Pixels 2 and 3 give 2.08 and 2.92, both row 2, and the pattern repeats every six pixels,
  // hence the `y % 5 == 2` below.
  nearest_map(200, 240, m);
  std::vector<int> times(200, 0);
  for (size_t i = 0; i < m.size(); ++i) {
    ASSERT_LT(m[i], 200);
    if (i > 0) {
      EXPECT_LE(m[i - 1], m[i]);
    }
    ++times[m[i]];
  }
  for (int y = 0; y < 200; ++y) EXPECT_EQ(times[static_cast<size_t>(y)], y % 5 == 2 ? 2 : 1) << "row " << y;
  nearest_map(320, 320, m);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(m[static_cast<size_t>(x)], x);
  // When shrinking five to one, the middle pixel of each group is taken: 0.5 * 5 gives 2 for the
  // first and 63.5 * 5 gives 317 for the last, so neither edge is favoured.
  nearest_map(320, 64, m);
  EXPECT_EQ(m.front(), 2);
  EXPECT_EQ(m.back(), 317);
}

// ---- Answers ----

struct answer_case {
  const char* name;
  std::string bytes;
  term_input kind;
  // Bytes the item takes up, including its terminator, so a reader knows where the next one
  // starts. It is 0 for an incomplete item, where nothing may be consumed yet.
  size_t length;
  std::vector<int> params;
};

TEST(TerminalAnswers, AnswersAndKeysAreToldApart) {
  const answer_case cases[] = {
      {"letter", "q", term_input::key, 1, {}},
      {"lone escape waits", "\x1b", term_input::incomplete, 0, {}},
      {"device attributes", "\x1b[?63;1;2;4;6;9;15;22c", term_input::device_attributes, 22, {63, 1, 2, 4, 6, 9, 15, 22}},
      {"attributes in two reads", "\x1b[?65;1;", term_input::incomplete, 0, {}},
      {"cell size", "\x1b[6;17;9t", term_input::cell_size, 9, {6, 17, 9}},
      {"text area", "\x1b[4;408;720t", term_input::text_area_size, 12, {4, 408, 720}},
      {"status", "\x1b[0nx", term_input::status_report, 4, {0}},
      {"sixel geometry", "\x1b[?2;0;2048;2048S", term_input::graphics_attributes, 17, {2, 0, 2048, 2048}},
      {"kitty ok", "\x1b_Gi=31;OK\x1b\\", term_input::kitty_graphics, 12, {}},
      {"kitty refused", "\x1b_Gi=31;EINVAL:bad\x1b\\", term_input::kitty_graphics, 20, {}},
      {"palette", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\", term_input::palette_colour, 26, {1, 6, 18}},
      {"palette by BEL", "\x1b]4;7;rgb:e5/e5/e5\x07", term_input::palette_colour, 19, {7, 6, 12}},
      {"palette unknown", "\x1b]4;9;?\x1b\\", term_input::palette_colour, 9, {9, 6, 0}},
      {"version string", "\x1bP>|XTerm(379)\x1b\\", term_input::other_answer, 16, {}},
      {"string not ended", "\x1b_Gi=31;O", term_input::incomplete, 0, {}},
      {"cursor key", "\x1b[A", term_input::key, 3, {}},
      {"function key", "\x1b[15~", term_input::key, 5, {}},
      {"application key", "\x1bOP", term_input::key, 3, {}},
      {"alt key", "\x1bx", term_input::key, 2, {}},
      {"escape twice", "\x1b\x1b", term_input::key, 1, {}},
      {"cursor report is a key here", "\x1b[12;40R", term_input::key, 8, {}},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.name);
    const term_answer a = parse_term_input(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(static_cast<int>(a.kind), static_cast<int>(c.kind));
    EXPECT_EQ(a.length, c.length);
    if (!c.params.empty()) {
      ASSERT_EQ(a.count, static_cast<int>(c.params.size()));
      for (size_t i = 0; i < c.params.size(); ++i) EXPECT_EQ(a.params[i], c.params[i]);
    }
  }
}

TEST(TerminalAnswers, WhatTheAnswersSay) {
  // Leaves out the third argument of parse_term_input, so a cursor report passed through here is
  // read as a key; the awaited case below calls the parser directly.
  auto parse = [](const std::string& s) {
    return parse_term_input(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_TRUE(attributes_have_sixel(parse("\x1b[?63;1;2;4;6;9;15;22c")));
  // Only a separate parameter 4 after the first one counts as sixel; the digit 4 inside 64 must
  // not match.
  EXPECT_FALSE(attributes_have_sixel(parse("\x1b[?64;1;2;6;9;15;18;21;22c")));
  EXPECT_FALSE(attributes_have_sixel(parse("\x1b[?4c")));  // class 4, no features
  EXPECT_FALSE(attributes_have_sixel(parse("\x1b[0n")));
  const term_answer ok = parse("\x1b_Gi=31;OK\x1b\\");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.id, 31);
  EXPECT_FALSE(parse("\x1b_Gi=31;EINVAL:bad\x1b\\").ok);
  EXPECT_TRUE(parse("\x1b]4;1;rgb:cdcd/0000/0000\x1b\\").ok);
  EXPECT_FALSE(parse("\x1b]4;1;?\x1b\\").ok);  // our own query echoed back
  // A cursor report only while one is awaited; else it is Shift+F3 and the like.
  const std::string report = "\x1b[1;2R";
  const term_answer awaited = parse_term_input(reinterpret_cast<const uint8_t*>(report.data()), report.size(), true);
  EXPECT_EQ(static_cast<int>(awaited.kind), static_cast<int>(term_input::cursor_position));
  EXPECT_EQ(awaited.params[1], 2);
  EXPECT_EQ(static_cast<int>(parse(report).kind), static_cast<int>(term_input::key));
  // A long run of bytes that never ends a sequence is typing, not an answer.
  const std::string junk = "\x1b[" + std::string(100, '1');
  EXPECT_EQ(static_cast<int>(parse(junk).kind), static_cast<int>(term_input::key));
}

// ---- The intro's frames ----

struct frame_set {
  std::map<uint32_t, shown_frame> frames;
};

// Keep this ascending and free of repeats. SetUp takes the last entry as key_after and expects as
// many map entries as there are numbers here. The tests below fetch their frames with `at`, which
// throws for a number not listed.
const std::vector<uint32_t> FRAMES = {1, 2, 30, 36, 38, 41, 45, 46, 47, 100, 269, 270, 282, 290, 300, 301, 450, 451, 1149, 1150};

// SetUp runs before each test of this fixture, so every one of them plays the intro again and
// starts with its own copy of the frames.
class TerminalEncoders : public IntroTest {
 protected:
  void SetUp() override {
    IntroTest::SetUp();
    capture_config config;
    config.keep = FRAMES;
    config.key_after = FRAMES.back();
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to look up
    // frames that were not captured.
    ASSERT_EQ(run_intro(config), 0);
    for (const shown_frame& f : capture_result().kept) set.frames[f.number] = f;
    ASSERT_EQ(set.frames.size(), FRAMES.size());
  }
  frame_set set;
};

// Every cell of the picture shows the frame scaled by the plan, exactly.
void expect_picture(const fake_terminal& t, const term_layout& l, const shown_frame& f) {
  const std::vector<uint8_t> want = cells_expected(f.pixels, f.dac.data(), l);
  int wrong = 0;
  for (int r = 0; r < l.rows; ++r) {
    for (int c = 0; c < l.cols; ++c) {
      uint32_t top = 0;
      uint32_t bottom = 0;
      const bool drawn = t.cell(l.row + r, l.col + c, top, bottom);
      const uint32_t want_top = rgb_of(f.dac.data(), at(want, l, c, 2 * r));
      const uint32_t want_bottom = rgb_of(f.dac.data(), at(want, l, c, 2 * r + 1));
      if (!drawn || top != want_top || bottom != want_bottom) {
        if (++wrong <= 3) {
          ADD_FAILURE() << "frame " << f.number << " cell " << r << "," << c << (drawn ? "" : " not drawn");
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "frame " << f.number;
}

TEST_F(TerminalEncoders, CellsShowEveryFrameExactlyInBothColourModes) {
  const term_size sizes[] = {{80, 24, 0, 0, 0, 0}, {330, 125, 8, 16, 0, 0}, {101, 37, 7, 15, 0, 0}};
  for (const bool palette_mode : {true, false}) {
    for (const term_size& size : sizes) {
      SCOPED_TRACE(std::string(palette_mode ? "palette " : "24-bit ") + std::to_string(size.cols) + "x" +
                   std::to_string(size.rows));
      const term_layout l = plan_picture(palette_mode ? term_encoder::cells : term_encoder::cells_rgb, size);
      fake_terminal t(size.cols, size.rows);
      cells_state s;
      cells_begin(s, l, palette_mode ? term_encoder::cells : term_encoder::cells_rgb);
      for (uint32_t n : FRAMES) {
        const shown_frame& f = set.frames.at(n);
        std::string out;
        cells_encode(s, f.pixels.data(), f.dac.data(), out);
        t.feed(out);
        expect_picture(t, l, f);
      }
    }
  }
}

// The palette entries a frame shows through the layout.
std::vector<bool> entries_on_screen(const shown_frame& f, const term_layout& l) {
  std::vector<bool> used(256, false);
  for (const uint8_t v : cells_expected(f.pixels, f.dac.data(), l)) used[v] = true;
  return used;
}

// The entries an output sets by OSC 4.
std::vector<bool> entries_set(const std::string& out) {
  std::vector<bool> set(256, false);
  for (size_t at = out.find("\x1b]4;"); at != std::string::npos; at = out.find("\x1b]4;", at + 1)) {
    const std::string body = out.substr(at + 4, out.find("\x1b\\", at) - at - 4);
    for (size_t p = 0; p < body.size();) {
      const size_t semi = body.find(';', p);
      set[static_cast<size_t>(std::stoi(body.substr(p, semi - p)))] = true;
      const size_t next = body.find(';', semi + 1);
      p = next == std::string::npos ? body.size() : next + 1;
    }
  }
  return set;
}

// Smaller than the frame, a cell shows the ink of the source pixels it
// covers: no bright pixel of the frame (a star, a letter's one-pixel
// stroke) is lost from its cell, where the source pixel at the centre of
// each part alone loses most.
TEST_F(TerminalEncoders, CellsKeepEveryBrightPixel) {
  const term_size sizes[] = {{160, 56, 8, 16, 0, 0}, {160, 56, 6, 13, 0, 0}, {80, 24, 8, 16, 0, 0}};
  for (const term_size& size : sizes) {
    for (const term_shape shape : {term_shape::halves, term_shape::quadrants}) {
      const term_layout l = plan_picture(term_encoder::cells, size, shape);
      ASSERT_LT(l.px_h, 200);
      const int across = shape_across(shape);
      const int down = shape_down(shape);
      for (const uint32_t n : {30u, 451u, 1149u}) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows) + " of " +
                     std::to_string(size.cell_w) + "x" + std::to_string(size.cell_h) + " " + term_shape_name(shape) +
                     ", frame " + std::to_string(n));
        const shown_frame& f = set.frames.at(n);
        auto luma = [&f](uint8_t v) {
          const size_t k = 3u * v;
          return 2 * f.dac[k] + 5 * f.dac[k + 1] + f.dac[k + 2];
        };
        const std::vector<uint8_t> picture = cells_expected(f.pixels, f.dac.data(), l);
        int bright = 0;
        int lost = 0;
        int lost_nearest = 0;
        for (int cy = 0; cy < l.rows; ++cy) {
          for (int cx = 0; cx < l.cols; ++cx) {
            // The source pixels the cell touches.
            const int x0 = cx * across * 320 / l.px_w;
            const int x1 = l.px_w >= 320 ? x0 + 1 : ((cx + 1) * across * 320 + l.px_w - 1) / l.px_w;
            const int y0 = cy * down * 200 / l.px_h;
            const int y1 = ((cy + 1) * down * 200 + l.px_h - 1) / l.px_h;
            int brightest = 0;
            for (int sy = y0; sy < y1; ++sy) {
              for (int sx = x0; sx < x1; ++sx) brightest = std::max(brightest, luma(f.pixels[static_cast<size_t>(sy * 320 + sx)]));
            }
            if (brightest < 128) continue;
            ++bright;
            int shown = 0;
            int shown_nearest = 0;
            for (int i = 0; i < across * down; ++i) {
              const int x = cx * across + i % across;
              const int y = cy * down + i / across;
              shown = std::max(shown, luma(at(picture, l, x, y)));
              shown_nearest = std::max(shown_nearest, luma(sampled(f.pixels, l, x, y)));
            }
            lost += shown < 64;
            lost_nearest += shown_nearest < 64;
          }
        }
        EXPECT_GT(bright, 0);
        EXPECT_EQ(lost, 0) << "of " << bright << " cells covering a bright pixel (" << lost_nearest
                           << " lost by the centre pixels alone)";
      }
    }
  }
}

// A letter's strokes of one source row, and the gaps between them, in a
// picture of fewer rows than the frame: at 160x56 cells a part is nearly two
// rows tall, and wherever three bars three rows apart fall on it (as the
// bars of an "s" or an "8"), each shows in every column, at most two parts
// thick, with the gaps between them open.
TEST(TerminalCells, StrokesOfOneRowAndTheGapsBetweenThemStay) {
  uint8_t levels[768] = {};
  std::memset(levels + 3, 63, 3);  // entry 1: white ink
  for (const term_shape shape : {term_shape::halves, term_shape::quadrants}) {
    for (const term_size size : {term_size{160, 56, 6, 13, 0, 0}, term_size{160, 56, 8, 16, 0, 0}}) {
      const term_layout l = plan_picture(term_encoder::cells, size, shape);
      ASSERT_LT(l.px_h, 200);
      for (int phase = 0; phase < 14; ++phase) {
        const int top = 40 + phase;
        SCOPED_TRACE(std::string(term_shape_name(shape)) + " " + std::to_string(size.cell_w) + "x" +
                     std::to_string(size.cell_h) + ", bars on rows " + std::to_string(top) + ", " +
                     std::to_string(top + 4) + " and " + std::to_string(top + 8));
        std::vector<uint8_t> frame(64000, 0);
        for (const int row : {top, top + 4, top + 8}) std::memset(frame.data() + row * 320, 1, 320);
        std::vector<uint8_t> picture;
        cells_picture(l, frame.data(), levels, picture);
        int wrong = 0;
        std::string first;
        for (int x = 0; x < l.px_w; ++x) {
          // The runs of ink down the column: first part, length.
          std::vector<std::array<int, 2>> runs;
          for (int y = 0; y < l.px_h; ++y) {
            if (at(picture, l, x, y) == 0) continue;
            if (!runs.empty() && runs.back()[0] + runs.back()[1] == y) {
              ++runs.back()[1];
            } else {
              runs.push_back({y, 1});
            }
          }
          bool right = runs.size() == 3;
          for (const auto& r : runs) right = right && r[1] <= 2;
          if (!right && wrong++ == 0) {
            first = "column " + std::to_string(x) + ":";
            for (const auto& r : runs) first += " parts " + std::to_string(r[0]) + "+" + std::to_string(r[1]);
          }
        }
        EXPECT_EQ(wrong, 0) << "columns not showing three bars apart, each one or two parts thick; first " << first;
      }
    }
  }
}

// The intro's own letters and digits in 160x56 cells of 6x13 pixels, the
// text line starting on each of 14 rows in turn: each glyph's picture,
// matched against the share of each part every glyph would cover there,
// is nearest its own glyph, as a reader tells a letter by its shape. The
// floors stand a little under what is reached (97% in quadrants, 72% in
// halves, which have half the columns); parts lit wherever any ink falls
// in them reach 91% and 66%.
TEST(TerminalCells, LettersAndDigitsAreToldApartAt160x56) {
  const std::string glyphs = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const int n = static_cast<int>(glyphs.size());
  uint8_t levels[768] = {};
  std::memset(levels + 3, 63, 3);  // entry 1: white ink
  const struct {
    term_shape shape;
    int floor;  // per cent told apart
  } cases[] = {{term_shape::quadrants, 95}, {term_shape::halves, 70}};
  for (const auto& c : cases) {
    const term_layout l = plan_picture(term_encoder::cells, {160, 56, 6, 13, 0, 0}, c.shape);
    ASSERT_EQ(320 % l.px_w, 0);
    const int part_w = 320 / l.px_w;  // source columns a part covers
    int told = 0;
    int all = 0;
    std::string mistaken;
    for (int phase = 0; phase < 14; ++phase) {
      // 40 glyphs a line, the lines 56 rows apart.
      auto origin = [phase](int i, int& x, int& y) {
        x = i % 40 * 8;
        y = 40 + phase + i / 40 * 56;
      };
      auto ink = [&glyphs](int g, int row, int col) {
        return row >= 0 && row < 14 && (font[16 * static_cast<uint8_t>(glyphs[static_cast<size_t>(g)]) + row] >> (7 - col) & 1);
      };
      std::vector<uint8_t> frame(64000, 0);
      for (int i = 0; i < n; ++i) {
        int gx = 0;
        int gy = 0;
        origin(i, gx, gy);
        for (int r = 0; r < 14; ++r) {
          for (int p = 0; p < 8; ++p) frame[static_cast<size_t>((gy + r) * 320 + gx + p)] = ink(i, r, p) ? 1 : 0;
        }
      }
      std::vector<uint8_t> picture;
      cells_picture(l, frame.data(), levels, picture);
      for (int i = 0; i < n; ++i) {
        int gx = 0;
        int gy = 0;
        origin(i, gx, gy);
        const int y0 = (gy - 2) * l.px_h / 200;
        const int y1 = ((gy + 16) * l.px_h + 199) / 200;
        double best = 1e18;
        int nearest = -1;
        bool tied = false;
        for (int g = 0; g < n; ++g) {
          double d = 0;
          for (int y = y0; y < y1; ++y) {
            const double top = y * 200.0 / l.px_h;
            const double bottom = (y + 1) * 200.0 / l.px_h;
            for (int x = gx / part_w; x < (gx + 8) / part_w; ++x) {
              double covered = 0;
              for (int sr = static_cast<int>(top); sr < bottom; ++sr) {
                const double share = std::min<double>(sr + 1, bottom) - std::max<double>(sr, top);
                for (int sx = x * part_w; sx < (x + 1) * part_w; ++sx) covered += ink(g, sr - gy, sx - gx) ? share : 0;
              }
              covered /= (bottom - top) * part_w;
              const double shown = at(picture, l, x, y) != 0 ? 1.0 : 0.0;
              d += (shown - covered) * (shown - covered);
            }
          }
          if (d < best - 1e-9) {
            best = d;
            nearest = g;
            tied = false;
          } else if (d < best + 1e-9) {
            tied = true;
          }
        }
        ++all;
        if (nearest == i && !tied) {
          ++told;
        } else if (mistaken.size() < 120) {
          mistaken += std::string(" ") + glyphs[static_cast<size_t>(i)] + (tied ? "~" : ">") +
                      glyphs[static_cast<size_t>(nearest)];
        }
      }
    }
    EXPECT_GE(told * 100, all * c.floor) << term_shape_name(c.shape) << ": " << told << " of " << all
                                         << " told apart; taken for another:" << mistaken;
  }
}

// Quadrants and sextants: each cell shows its parts exactly where they are
// of at most two colours, and otherwise only colours of its own parts.
TEST_F(TerminalEncoders, QuadrantsAndSextantsShowEachCellsParts) {
  for (const term_shape shape : {term_shape::quadrants, term_shape::sextants}) {
    const term_size size{160, 56, 8, 16, 0, 0};
    const term_layout l = plan_picture(term_encoder::cells_rgb, size, shape);
    EXPECT_EQ(l.px_w, l.cols * shape_across(shape));
    fake_terminal t(size.cols, size.rows);
    cells_state s;
    cells_begin(s, l, term_encoder::cells_rgb);
    const int parts = shape_across(shape) * shape_down(shape);
    for (uint32_t n : FRAMES) {
      SCOPED_TRACE(std::string(term_shape_name(shape)) + ", frame " + std::to_string(n));
      const shown_frame& f = set.frames.at(n);
      std::string out;
      cells_encode(s, f.pixels.data(), f.dac.data(), out);
      t.feed(out);
      const std::vector<uint8_t> want = cells_expected(f.pixels, f.dac.data(), l);
      int wrong = 0;
      int approximated = 0;
      std::string first;
      for (int r = 0; r < l.rows; ++r) {
        for (int c = 0; c < l.cols; ++c) {
          uint32_t got[6];
          uint32_t colours[6];
          if (!t.parts(l.row + r, l.col + c, shape, got)) {
            if (wrong++ == 0) first = "cell " + std::to_string(r) + "," + std::to_string(c) + " not a block element";
            continue;
          }
          int distinct = 0;
          for (int i = 0; i < parts; ++i) {
            colours[i] = rgb_of(f.dac.data(),
                                at(want, l, c * shape_across(shape) + i % shape_across(shape),
                                   r * shape_down(shape) + i / shape_across(shape)));
            bool again = false;
            for (int j = 0; j < i; ++j) again = again || colours[j] == colours[i];
            distinct += !again;
          }
          approximated += distinct > 2;
          for (int i = 0; i < parts; ++i) {
            bool own = false;
            for (int j = 0; j < parts; ++j) own = own || got[i] == colours[j];
            if ((distinct <= 2 && got[i] != colours[i]) || !own) {
              if (wrong++ == 0) first = "cell " + std::to_string(r) + "," + std::to_string(c) + " part " + std::to_string(i);
            }
          }
        }
      }
      EXPECT_EQ(wrong, 0) << first;
      EXPECT_LT(approximated * 5, l.rows * l.cols) << "cells of more than two colours";
    }
  }
}

TEST_F(TerminalEncoders, CellsSendOnlyWhatChanged) {
  const term_layout l = plan_picture(term_encoder::cells, {330, 125, 8, 16, 0, 0});
  cells_state s;
  cells_begin(s, l, term_encoder::cells);
  const shown_frame& first = set.frames.at(46);
  std::string out;
  cells_encode(s, first.pixels.data(), first.dac.data(), out);
  const std::vector<bool> on_screen = entries_on_screen(first, l);
  EXPECT_EQ(entries_set(out), on_screen) << "the entries on screen first, and only those";
  EXPECT_LT(std::count(on_screen.begin(), on_screen.end(), true), 200) << "a frame that leaves entries unused";
  // The same picture again: nothing at all.
  out.clear();
  cells_encode(s, first.pixels.data(), first.dac.data(), out);
  EXPECT_EQ(out, "");
  // One rotation of the logo's entries with the picture unchanged: palette
  // updates for those of entries 128-254 on screen, and no cell.
  std::vector<uint8_t> rotated(first.dac.begin(), first.dac.end());
  std::memmove(rotated.data() + 3 * 128, first.dac.data() + 3 * 129, 3 * 126);
  std::memcpy(rotated.data() + 3 * 254, first.dac.data() + 3 * 128, 3);
  out.clear();
  cells_encode(s, first.pixels.data(), rotated.data(), out);
  EXPECT_EQ(out.rfind("\x1b]4;", 0), 0u);
  const std::vector<bool> rotated_set = entries_set(out);
  for (size_t k = 0; k < 256; ++k) {
    const bool changed = std::memcmp(&rotated[3 * k], &first.dac[3 * k], 3) != 0;
    EXPECT_EQ(rotated_set[k], on_screen[k] && changed) << "entry " << k;
  }
  EXPECT_EQ(out.find("\x1b["), std::string::npos) << "no cell sent";
  EXPECT_EQ(out.find("\xE2\x96"), std::string::npos);
  // In 24-bit colour the same rotation repaints the logo's cells instead.
  cells_state rgb;
  cells_begin(rgb, l, term_encoder::cells_rgb);
  out.clear();
  cells_encode(rgb, first.pixels.data(), first.dac.data(), out);
  const size_t whole = out.size();
  out.clear();
  cells_encode(rgb, first.pixels.data(), rotated.data(), out);
  EXPECT_EQ(out.find("\x1b]4;"), std::string::npos);
  EXPECT_GT(out.size(), 1000u);
  EXPECT_LT(out.size(), whole);
}

// sixel colours are percentages: the level a register can carry nearest to v.
int sixel_level(int v) { return (((v * 100 + 127) / 255) * 255 + 50) / 100; }

// A sixel terminal's screen: each image decoded by libsixel and put where
// the cursor move before it says, in pixels of cells cw x ch; the picture's
// own pixels kept as 24-bit colours.
struct sixel_screen {
  int w, h, cw, ch, col, row;  // picture size, cell size, picture's top-left cell
  std::vector<uint32_t> pixels;
  int images = 0;
  size_t area = 0;  // pixels the images covered
  sixel_screen(const term_layout& l, int cell_w, int cell_h)
      : w(l.px_w), h(l.px_h), cw(cell_w), ch(cell_h), col(l.col), row(l.row),
        pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u) {}
  void feed(const std::string& out) {
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at)) {
      int r = 0;
      int c = 0;
      char final = 0;
      if (std::sscanf(out.c_str() + at, "\x1b[%d;%d%c", &r, &c, &final) != 3 || final != 'H') {
        ++at;
        continue;
      }
      const size_t dcs = out.find("\x1bP", at);
      const size_t end = out.find("\x1b\\", dcs);
      ASSERT_NE(dcs, std::string::npos);
      ASSERT_NE(end, std::string::npos);
      ASSERT_EQ(out.find("\x1b[", at + 2), out.find("\x1b[", end)) << "a move, then its image";
      std::string body = out.substr(dcs, end + 2 - dcs);
      unsigned char* px = nullptr;
      unsigned char* pal = nullptr;
      int iw = 0;
      int ih = 0;
      int ncolours = 0;
      ASSERT_FALSE(SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(body.data()),
                                                 static_cast<int>(body.size()), &px, &iw, &ih, &pal, &ncolours,
                                                 nullptr)));
      const int x0 = (c - 1 - col) * cw;
      const int y0 = (r - 1 - row) * ch;
      EXPECT_GE(x0, 0);
      EXPECT_GE(y0, 0);
      EXPECT_LE(x0 + iw, w) << "an image past the picture's right edge";
      EXPECT_LE(y0 + ih, h) << "an image past the picture's foot";
      for (int y = 0; y < ih && y0 + y < h; ++y) {
        for (int x = 0; x < iw && x0 + x < w; ++x) {
          const unsigned char* got = pal + 3 * px[y * iw + x];
          pixels[static_cast<size_t>(y0 + y) * static_cast<size_t>(w) + static_cast<size_t>(x0 + x)] =
              static_cast<uint32_t>(got[0]) << 16 | static_cast<uint32_t>(got[1]) << 8 | got[2];
        }
      }
      ++images;
      area += static_cast<size_t>(iw) * static_cast<size_t>(ih);
      free(px);
      free(pal);
      at = end;
    }
  }
  // Pixels that differ from frame f scaled by the layout; the first told.
  int wrong(const term_layout& l, const shown_frame& f, std::string& first) const {
    int n = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t idx = sampled(f.pixels, l, x, y);
        uint32_t want = 0;
        for (int k = 0; k < 3; ++k) {
          want = want << 8 | static_cast<uint32_t>(sixel_level(dac_level_8bit(f.dac[static_cast<size_t>(3 * idx + k)])));
        }
        const uint32_t got = pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        if (got != want && n++ == 0) {
          char said[96];
          std::snprintf(said, sizeof said, "pixel %d,%d is %06x, not %06x", x, y, got, want);
          first = said;
        }
      }
    }
    return n;
  }
};

// Every frame in turn onto one screen: the first whole, the rest as the rows
// that changed, and the screen shows each frame exactly; with no cell size
// told, every picture goes whole.
TEST_F(TerminalEncoders, SixelImagesShowEveryFrameFromTheRowsThatChanged) {
  struct sixel_case {
    const char* name;
    term_size size;
    bool partial;
  };
  const sixel_case cases[] = {
      {"120x40 cells of 8x16", {120, 40, 8, 16, 0, 0}, true},
      {"2100x1575 pixels, cells of 10x21", {210, 76, 10, 21, 0, 0}, true},
      {"capped at 200x100", {80, 24, 6, 13, 200, 100}, true},
      {"cell size not told", {120, 40, 0, 0, 0, 0}, false},
  };
  for (const sixel_case& k : cases) {
    SCOPED_TRACE(k.name);
    const term_layout l = plan_picture(term_encoder::sixel, k.size);
    sixel_state s;
    sixel_begin(s, l);
    sixel_screen screen(l, k.partial ? k.size.cell_w : 1, k.partial ? k.size.cell_h : 1);
    for (uint32_t n : FRAMES) {
      SCOPED_TRACE(n);
      const shown_frame& f = set.frames.at(n);
      std::string out;
      sixel_picture(s, f.pixels.data(), f.dac.data(), out);
      const size_t area_before = screen.area;
      screen.feed(out);
      std::string first;
      EXPECT_EQ(screen.wrong(l, f, first), 0) << first;
      const size_t area = screen.area - area_before;
      const size_t picture = static_cast<size_t>(l.px_w) * static_cast<size_t>(l.px_h);
      sixel_state fresh;
      sixel_begin(fresh, l);
      std::string whole;
      sixel_picture(fresh, f.pixels.data(), f.dac.data(), whole);
      EXPECT_LE(out.size(), whole.size() + whole.size() / 20) << "more than the whole picture";
      if (!k.partial) {
        EXPECT_EQ(area, picture) << "the whole picture each time";
      }
      // Frame 2 moves a few stars on black: a small part of the picture goes.
      if (n == 2 && k.partial) {
        EXPECT_LT(area * 10, picture);
      }
      // The same picture again: nothing at all.
      out.clear();
      sixel_picture(s, f.pixels.data(), f.dac.data(), out);
      EXPECT_EQ(out, "");
    }
  }
}

std::vector<uint8_t> unbase64(const std::string& s) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    const int v = value(c);
    // Padding and anything else outside the alphabet is skipped without touching the bits gathered
    // so far.
    if (v < 0) continue;
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    // A byte is taken as soon as eight bits are held, and the cast drops the older bits above it.
    // For "QUI=" the values 16, 20 and 8 give 65 after the second character and 66 after the
    // third; the two bits left over are discarded.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

TEST_F(TerminalEncoders, KittyImagesCarryTheFrameAndItsPalette) {
  const term_layout l = plan_picture(term_encoder::kitty, {100, 40, 9, 18, 0, 0});
  kitty_state s;
  kitty_begin(s, l);
  for (uint32_t n : {1u, 100u, 451u}) {
    SCOPED_TRACE(n);
    const shown_frame& f = set.frames.at(n);
    std::string out;
    ASSERT_TRUE(kitty_picture(s, f.pixels.data(), f.dac.data(), out));
    // Chunks: the first with the keys, every one but the last saying more follow.
    std::string data;
    size_t at = out.find("\x1b_G");
    ASSERT_NE(at, std::string::npos);
    bool first = true;
    bool last_seen = false;
    while (at != std::string::npos) {
      const size_t semi = out.find(';', at);
      const size_t end = out.find("\x1b\\", at);
      const std::string keys = out.substr(at + 3, semi - at - 3);
      if (first) {
        // In the kitty protocol a=T sends and shows the image in one command, f=100 marks the data
        // as PNG, and c and r give the box of cells it is scaled into.
        EXPECT_NE(keys.find("a=T"), std::string::npos);
        EXPECT_NE(keys.find("f=100"), std::string::npos);
        EXPECT_NE(keys.find("i=1"), std::string::npos);
        EXPECT_NE(keys.find("c=100,r=38"), std::string::npos);
      }
      // Tested before the flag is updated, so it fails if another chunk follows one that said m=0.
      EXPECT_FALSE(last_seen);
      last_seen = keys.find("m=0") != std::string::npos;
      // The protocol allows at most 4096 bytes of encoded payload in a chunk.
      EXPECT_LE(end - semi - 1, 4096u);
      data += out.substr(semi + 1, end - semi - 1);
      first = false;
      at = out.find("\x1b_G", end);
    }
    EXPECT_TRUE(last_seen);
    std::vector<uint8_t> png = unbase64(data);
    // The stream reads straight from the vector's memory, so `png` must stay alive and unresized
    // until the file is closed.
    FILE* file = fmemopen(png.data(), png.size(), "rb");
    ASSERT_NE(file, nullptr);
    png_file p;
    ASSERT_TRUE(decode_png(file, &p));
    std::fclose(file);
    EXPECT_EQ(p.width, 320u);
    EXPECT_EQ(p.height, 200u);
    // The image carries the frame's own 320x200 palette indices, unscaled, so they are compared
    // directly and not through the layout maps.
    EXPECT_EQ(p.pixels, f.pixels);
    ASSERT_EQ(p.plte.size(), 256u);
    for (size_t k = 0; k < 256; ++k) {
      // PNG palettes hold full 8-bit levels, so the match is exact, without the percentage
      // rounding that sixel needs.
      EXPECT_EQ(p.plte[k].red, dac_level_8bit(f.dac[3 * k]));
      EXPECT_EQ(p.plte[k].green, dac_level_8bit(f.dac[3 * k + 1]));
      EXPECT_EQ(p.plte[k].blue, dac_level_8bit(f.dac[3 * k + 2]));
    }
  }
}

}  // namespace
