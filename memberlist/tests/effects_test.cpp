// Starfield, logo zoom and text scroller, driven the way the frame loop drives them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "intro.h"
#include "logo_bands.h"

namespace {

using image = std::vector<uint8_t>;

image filled(uint8_t value) { return image(FRAME_BYTES, value); }

const uint8_t* row_of(const image& img, int y) { return img.data() + y * SCREEN_W; }

bool row_all(const image& img, int y, uint8_t value) {
  const uint8_t* row = row_of(img, y);
  for (int x = 0; x < SCREEN_W; ++x) {
    if (row[x] != value) return false;
  }
  return true;
}

// ---------------------------------------------------------------- generator

// The state that makes the next draw return r (low half of the new state 0).
uint32_t state_giving(uint16_t r) {
  // The generator steps as state * 22695477 + 1 and returns bits 16 to 30. With state 1 that gives
  // 22695478, whose high half is 346, the first value the next test expects. Undoing a step
  // therefore means subtracting 1 and multiplying by the multiplier's inverse.
  const uint32_t a = 22695477u;
  uint32_t inverse = a;  // Newton's iteration for a's inverse modulo 2^32
  // An odd number is its own inverse modulo 8, so the starting guess has 3 bits right. Each round
  // doubles that to 6, 12, 24 and 48, so five rounds are enough for 32 bits.
  for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
  const uint32_t wanted = static_cast<uint32_t>(r) << 16;
  // For r = 0 the subtraction wraps to 2^32 - 1, which is right because the whole calculation is
  // modulo 2^32.
  return (wanted - 1u) * inverse;
}

// Pins the exact sequence, since later tests that start from state 1 expect fixed star positions
// and counts that follow from it.
TEST(Random, FirstValuesFromTheStartState) {
  random_state = 1;
  EXPECT_EQ(next_random(), 346);
  EXPECT_EQ(next_random(), 130);
  EXPECT_EQ(next_random(), 10982);
}

// The cases sit on both sides of the steps in the scaling. A speed is r * 11 / 32768 - 5: 2978 *
// 11 = 32758 stays below 32768 and gives -5, while 2979 * 11 = 32769 gives -4. A colour is 22 + r
// / 4096, so 4095 gives 22 and 4096 gives 23.
TEST(Random, DerivedDrawsSplitTheRangeEvenly) {
  struct draw_case {
    uint16_t r;
    int colour;
    int speed;
  };
  // Each colour covers 4096 values of r, each speed about 2979.
  const draw_case cases[] = {
      {0, 22, -5},     {2978, 22, -5},  {2979, 22, -4},  {4095, 22, -4},
      {4096, 23, -4},  {16383, 25, 0},  {16384, 26, 0},  {28672, 29, 4},
      {29789, 29, 4},  {29790, 29, 5},  {32767, 29, 5},
  };
  for (const draw_case& c : cases) {
    SCOPED_TRACE(c.r);
    random_state = state_giving(c.r);
    // Every draw advances the state, so it is put back before each one. Otherwise the colour and
    // the speed would come from different values of r.
    const uint32_t start = random_state;
    ASSERT_EQ(next_random(), c.r);
    random_state = start;
    EXPECT_EQ(random_colour(), c.colour);
    random_state = start;
    EXPECT_EQ(random_speed(), c.speed);
  }
}

// ---------------------------------------------------------------- starfield

TEST(Stars, StartFromTheCentreAsDrawn) {
  random_state = 1;
  std::array<star, STAR_COUNT> stars{};
  stars_init(stars.data());

  // The third value from state 1 is 10982, which scales to a dy of -2. The first two, 346 and 130,
  // both give speed -5 and colour 22. The position is the centre plus three steps: 160 - 15 = 145
  // and 100 - 6 = 94.
  EXPECT_EQ(stars[0].x, 145);
  EXPECT_EQ(stars[0].y, 94);
  EXPECT_EQ(stars[0].colour, 22);
  EXPECT_EQ(stars[0].dx, -5);
  EXPECT_EQ(stars[0].dy, -2);

  int slow = 0;
  for (const star& s : stars) {
    EXPECT_GE(s.colour, 22);
    EXPECT_LE(s.colour, 29);
    EXPECT_LE(std::abs(s.dx), 5);
    EXPECT_LE(std::abs(s.dy), 5);
    EXPECT_FALSE(s.dx == 0 && s.dy == 0);
    EXPECT_EQ(s.x, 160 + 3 * s.dx);
    EXPECT_EQ(s.y, 100 + 3 * s.dy);
    if (std::abs(s.dx) < 3 && std::abs(s.dy) < 3) ++slow;
  }
  // The opening field accepts stars slower than 3 on both axes, unlike a respawn in stars_step,
  // which redraws such pairs. An exact count would expose the respawn rule being applied here too.
  EXPECT_EQ(slow, 25);

  const uint32_t after_init = random_state;
  random_state = 1;
  // Setting up takes exactly three draws a star. An extra or missing draw would shift every random
  // value the intro uses afterwards.
  for (int i = 0; i < 3 * STAR_COUNT; ++i) next_random();
  EXPECT_EQ(after_init, random_state);
}

// Seventy-four stars parked still on row 150, out of the way of star 0.
std::array<star, STAR_COUNT> parked_stars() {
  std::array<star, STAR_COUNT> stars{};
  for (size_t i = 0; i < stars.size(); ++i) {
    // With zero speed these stars never leave the screen, so they never respawn and never draw a
    // random number. Any change in random_state then comes from star 0, which the callers
    // overwrite. The x values run from 200 to 274, one pixel for each star.
    stars[i] = star{static_cast<int16_t>(200 + i), 150, 25, 0, 0};
  }
  return stars;
}

// Takes ints so that a destination such as -1 or 320 is judged as it stands, before any narrowing
// to a coordinate type.
bool on_screen(int x, int y) { return x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H; }

// Each pair of cases differs by one pixel around a limit: 314 + 5 = 319 is still on screen, while
// 315 + 5 = 320 respawns. The corner case leaves on both axes at once.
TEST(Stars, EdgesOfTheScreen) {
  struct edge_case {
    const char* name;
    int16_t x, y, dx, dy;
  };
  const edge_case cases[] = {
      {"to x 319", 314, 50, 5, 0},  {"to x 320", 315, 50, 5, 0},  {"to x 0", 3, 50, -3, 0},
      {"to x -1", 2, 50, -3, 0},    {"to y 199", 100, 194, 0, 5}, {"to y 200", 100, 195, 0, 5},
      {"to y 0", 100, 2, 0, -2},    {"to y -1", 100, 1, 0, -2},   {"to corner", 318, 198, 2, 2},
  };
  for (const edge_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stars = parked_stars();
    stars[0] = star{c.x, c.y, 27, c.dx, c.dy};
    image frame = filled(0);
    random_state = 12345;
    stars_step(stars.data(), frame.data());

    const star& s = stars[0];
    EXPECT_EQ(s.colour, 27);
    // Holds for both outcomes: a respawned star is plotted in the same step at its new position,
    // not one frame later. The frame is all 0, so nothing can hide it.
    EXPECT_EQ(row_of(frame, s.y)[s.x], 27);
    if (on_screen(c.x + c.dx, c.y + c.dy)) {
      EXPECT_EQ(s.x, c.x + c.dx);
      EXPECT_EQ(s.y, c.y + c.dy);
      EXPECT_EQ(random_state, 12345u) << "no draw for a star that stays";
    } else {
      EXPECT_TRUE(std::abs(s.dx) >= 3 || std::abs(s.dy) >= 3);
      EXPECT_EQ(s.x, 160 + 3 * s.dx);
      EXPECT_EQ(s.y, 100 + 3 * s.dy);
    }
  }
}

TEST(Stars, RespawnDrawsDyFirstAndRetriesSlowPairs) {
  // Find a state whose first pair is slow on both axes and whose second pair
  // is fast with dy != dx, so both the retry and the order show.
  uint32_t start = 1;
  int16_t want_dy = 0, want_dx = 0;
  for (;; ++start) {
    random_state = start;
    // Separate declarators are evaluated left to right, so dy takes the first draw of each pair
    // and dx the second. Two arguments of one call would have no fixed order.
    const int16_t dy1 = random_speed(), dx1 = random_speed();
    const int16_t dy2 = random_speed(), dx2 = random_speed();
    // Requiring dy2 to differ from dx2 matters because an equal pair would pass even if stars_step
    // drew them in the wrong order.
    if (std::abs(dy1) < 3 && std::abs(dx1) < 3 && (std::abs(dy2) >= 3 || std::abs(dx2) >= 3) &&
        dy2 != dx2) {
      want_dy = dy2;
      want_dx = dx2;
      break;
    }
  }
  // Read right after the break, this is the state left by two full pairs, so it shows that exactly
  // one retry took place.
  const uint32_t after_four_draws = random_state;

  auto stars = parked_stars();
  // One step takes x from 319 to 320, off the screen, which forces the respawn.
  stars[0] = star{319, 40, 23, 1, 0};
  image frame = filled(0);
  random_state = start;
  stars_step(stars.data(), frame.data());

  EXPECT_EQ(stars[0].dy, want_dy);
  EXPECT_EQ(stars[0].dx, want_dx);
  EXPECT_EQ(random_state, after_four_draws);
}

TEST(Stars, HiddenBehindDrawnPixelsButStillMoving) {
  auto stars = parked_stars();
  stars[0] = star{48, 60, 24, 2, 1};
  image frame = filled(0);
  frame[61 * SCREEN_W + 50] = 200;  // a logo pixel where star 0 lands
  stars_step(stars.data(), frame.data());
  EXPECT_EQ(frame[61 * SCREEN_W + 50], 200);
  EXPECT_EQ(stars[0].x, 50);
  EXPECT_EQ(stars[0].y, 61);

  // A second step on an empty frame shows that being hidden cost the star nothing: it goes on from
  // (50, 61) to (52, 62) and is drawn in its own colour.
  image clear = filled(0);
  stars_step(stars.data(), clear.data());
  EXPECT_EQ(clear[62 * SCREEN_W + 52], 24);
}

// Many frames against a model of the rules: moves, respawns, plots only on 0
// (the first star on a pixel wins), colours kept.
TEST(Stars, ManyFramesFollowTheRules) {
  random_state = 1;
  std::array<star, STAR_COUNT> stars{};
  stars_init(stars.data());
  int respawns = 0;
  for (int frame_no = 0; frame_no < 3000; ++frame_no) {
    image frame = filled(0);
    // Odd frames carry a solid block on rows 90 to 109. Stars respawn between rows 85 and 115, so
    // many of them land on it and the hidden case is exercised often.
    if (frame_no % 2) {
      for (int y = 90; y < 110; ++y) std::memset(frame.data() + y * SCREEN_W, 150, SCREEN_W);
    }
    image expected = frame;
    // stars_step changes the array in place, so the model needs this copy to work out where each
    // star should have gone.
    const auto before = stars;
    stars_step(stars.data(), frame.data());

    for (size_t i = 0; i < stars.size(); ++i) {
      const star& b = before[i];
      const star& s = stars[i];
      ASSERT_EQ(s.colour, b.colour);
      if (on_screen(b.x + b.dx, b.y + b.dy)) {
        ASSERT_EQ(s.x, b.x + b.dx);
        ASSERT_EQ(s.y, b.y + b.dy);
        ASSERT_EQ(s.dx, b.dx);
        ASSERT_EQ(s.dy, b.dy);
      } else {
        ++respawns;
        // Only respawned stars have to be fast. Those from stars_init may be slow until they first
        // leave the screen.
        ASSERT_TRUE(std::abs(s.dx) >= 3 || std::abs(s.dy) >= 3) << "star " << i;
        ASSERT_LE(std::abs(s.dx), 5);
        ASSERT_LE(std::abs(s.dy), 5);
        ASSERT_EQ(s.x, 160 + 3 * s.dx);
        ASSERT_EQ(s.y, 100 + 3 * s.dy);
      }
      // Plots are replayed in array order. Star colours are never 0, so once a star has taken a
      // pixel a later star cannot replace it.
      uint8_t& pixel = expected.data()[s.y * SCREEN_W + s.x];
      if (pixel == 0) pixel = s.colour;
    }
    ASSERT_EQ(frame, expected) << "frame " << frame_no;
  }
  // Guards against a run in which hardly any star leaves the screen and the respawn checks above
  // prove nothing.
  EXPECT_GT(respawns, 1000);
}

// ---------------------------------------------------------------- logo zoom

// Value no logo pixel holds (the logo uses 0 and 128-254 only).
constexpr uint8_t UNTOUCHED = 1;

TEST(Logo, EachBandReplacesItsScreenRowsWhole) {
  EXPECT_EQ(band_table[0], 6);
  for (const logo_band& b : logo_bands) {
    const uint16_t directions[] = {0, 1};
    for (const uint16_t direction : directions) {
      SCOPED_TRACE(testing::Message() << "band " << b.band << " direction " << direction);
      image frame = filled(UNTOUCHED);
      // logo_step updates both through references, so each case starts with fresh copies.
      uint16_t zoom = 1, band = b.band;
      logo_step(zoom, direction, band_table[0], band, frame.data());

      for (int y = 0; y < SCREEN_H; ++y) {
        if (y < b.screen_first || y > b.screen_last) {
          ASSERT_TRUE(row_all(frame, y, UNTOUCHED)) << "row " << y;
        } else {
          // Whole rows are compared, zeros included: a band overwrites what was on its rows
          // instead of leaving the old pixels where the logo is 0.
          ASSERT_EQ(0, std::memcmp(row_of(frame, y),
                                   logo_picture + (b.first + y - b.screen_first) * SCREEN_W,
                                   SCREEN_W))
              << "row " << y;
        }
      }
      // Direction 0 counts down and holds at band 1, so the full logo stays up. Direction 1 counts
      // up, and after drawing band 6 it clears zoom, which ends the effect.
      if (direction == 0) {
        EXPECT_EQ(band, b.band == 1 ? 1 : b.band - 1);
        EXPECT_EQ(zoom, 1);
      } else {
        EXPECT_EQ(band, b.band + 1);
        EXPECT_EQ(zoom, b.band == 6 ? 0 : 1);
      }
    }
  }
}

// The band shown at each count, as the timeline drives the zoom.
int expected_band(int count) {
  // Count 36 gives band 6 and count 40 band 2. On the way out, count 281 gives band 2 and count
  // 285 band 6.
  if (count >= 36 && count <= 40) return 42 - count;
  if (count >= 41 && count <= 280) return 1;
  if (count >= 281 && count <= 285) return count - 279;
  return 0;
}

TEST(Logo, TimelineShowsTheBandsInTurn) {
  uint16_t zoom = 0, zoom_direction = 0, zoom_limit = 0, band = 0;
  for (int count = 1; count <= 300; ++count) {
    SCOPED_TRACE(count);
    if (count == 36) {
      zoom = 1, zoom_direction = 0, zoom_limit = band_table[0], band = zoom_limit;
    } else if (count == 280) {
      // The step at count 280 still draws band 1 and only then moves to band 2, so the change is
      // first seen at count 281.
      zoom = 1, zoom_direction = 1, zoom_limit = band_table[0], band = 1;
    }
    image frame = filled(UNTOUCHED);
    if (zoom) logo_step(zoom, zoom_direction, zoom_limit, band, frame.data());

    // The band is recognised from the first and last rows touched. This works because no logo
    // pixel equals UNTOUCHED, so a drawn row can never look untouched.
    int first = -1, last = -1;
    for (int y = 0; y < SCREEN_H; ++y) {
      if (!row_all(frame, y, UNTOUCHED)) {
        if (first < 0) first = y;
        last = y;
      }
    }
    int shown = 0;
    for (const logo_band& b : logo_bands) {
      if (first == b.screen_first && last == b.screen_last) shown = b.band;
    }
    // Rows that were touched but match no band's extent are an error, not an empty frame.
    ASSERT_TRUE(shown != 0 || first < 0) << "rows " << first << "-" << last;
    ASSERT_EQ(shown, expected_band(count));
    if (count == 285) {
      EXPECT_EQ(zoom, 0);
    }
  }
}

// ---------------------------------------------------------------- scroller

// Test glyphs: every row of character ch is 80h | ch (so bit 7 is always lit
// and the other bits spell the code), blank for 0 only. Rows 14 and 15 are
// filled to show they are never drawn.
std::vector<uint8_t> test_font() {
  std::vector<uint8_t> glyphs(4080, 0);
  for (size_t ch = 1; ch < 255; ++ch) {
    // 'A' is 41h, so its rows are C1h: pixels 0, 1 and 7 lit.
    const auto code = static_cast<uint8_t>(0x80 | (ch & 0x7F));
    for (size_t r = 0; r < 16; ++r) glyphs[16 * ch + r] = r < 14 ? code : 0xFF;
  }
  return glyphs;
}

// Forty-nine lines: line L is the single character L + 1, line 0 in colour 1,
// line 48 empty.
struct test_lines {
  std::array<std::string, MEMBER_LINES> text;
  std::array<const char*, MEMBER_LINES> ptr;
};
test_lines numbered_lines() {
  test_lines t;
  // The codes run from 1 to 48. That avoids 0, which would end the string, and '~', which would
  // start a colour code.
  for (size_t l = 0; l + 1 < t.text.size(); ++l) t.text[l] = std::string(1, static_cast<char>(l + 1));
  t.text[0] = "~1" + t.text[0];
  t.text[MEMBER_LINES - 1] = "";
  for (size_t l = 0; l < t.text.size(); ++l) t.ptr[l] = t.text[l].c_str();
  return t;
}

// Both buffers start with non-zero filler, so a row that is not cleared or copied shows up as a
// wrong value rather than passing as blank.
struct scroll_rig {
  scroller_state s{};
  uint16_t scrolling = 0;
  image ring = filled(0x5A);
  image screen = filled(0xAB);
};

void start(scroll_rig& rig) {
  rig.s.last_line = 48;
  scroller_start(rig.s, rig.scrolling, rig.ring.data());
}

TEST(Scroller, StartClearsTheRingAndRewinds) {
  scroll_rig rig;
  rig.s = scroller_state{30, 9, 77, 78, 48, 0x77};
  start(rig);
  EXPECT_EQ(rig.ring, filled(0));
  EXPECT_EQ(rig.scrolling, 1);
  EXPECT_EQ(rig.s.line_index, 0);
  EXPECT_EQ(rig.s.glyph_row, 0);
  EXPECT_EQ(rig.s.view_row, 1);
  EXPECT_EQ(rig.s.render_row, 0);
  EXPECT_EQ(rig.s.text_colour, 0x77) << "the colour carries over between passes";
}

// With view_row at 1, screen rows 0 to 198 come from ring rows 1 to 199, still blank, and row 199
// comes from ring row 0, the one just rendered.
TEST(Scroller, FirstFrameShowsTextOnTheBottomRowOnly) {
  scroll_rig rig;
  start(rig);
  scroller_step(rig.s, rig.ring.data(), rig.screen.data());
  for (int y = 0; y < SCREEN_H - 1; ++y) ASSERT_TRUE(row_all(rig.screen, y, 0)) << "row " << y;
  EXPECT_EQ(0, std::memcmp(row_of(rig.screen, 199), row_of(rig.ring, 0), SCREEN_W));
}

// Every glyph row of every line from count 300 to 1149: each screen row is
// decoded back to (line, glyph row) and must be the one rendered at
// count - (199 - y); the screen is the ring cut at view_row.
TEST(Scroller, GlyphRowsEnterAtTheirCountAndMoveUpOneRowPerFrame) {
  const auto glyphs = test_font();
  const auto lines = numbered_lines();
  scroll_rig rig;
  start(rig);
  for (int count = 300; count <= 1149; ++count) {
    std::fill(rig.screen.begin(), rig.screen.end(), 0xAB);
    // Must be read before the step, which shows the ring from this row and then advances it.
    const uint16_t view = rig.s.view_row;
    scroller_step_text(rig.s, lines.ptr.data(), glyphs.data(), rig.ring.data(),
                       rig.screen.data());
    ASSERT_EQ(rig.s.view_row, (rig.s.render_row + 1) % SCREEN_H);

    for (int y = 0; y < SCREEN_H; ++y) {
      SCOPED_TRACE(testing::Message() << "count " << count << " row " << y);
      ASSERT_EQ(0, std::memcmp(row_of(rig.screen, y), row_of(rig.ring, (y + view) % SCREEN_H),
                               SCREEN_W));
      const uint8_t* row = row_of(rig.screen, y);
      const int rendered_at = count - (199 - y);
      if (row_all(rig.screen, y, 0)) {
        ASSERT_TRUE(rendered_at < 300 || rendered_at >= 300 + 14 * 48);
        continue;
      }
      // Pixel 0 is that lit bit, so it always holds the colour. Pixels 1 to 7 spell the character
      // code, highest bit first.
      const uint8_t colour = row[0];
      int code = 0;
      for (int p = 1; p < 8; ++p) {
        ASSERT_TRUE(row[p] == 0 || row[p] == colour);
        code = code << 1 | (row[p] != 0);
      }
      for (int x = 8; x < SCREEN_W; ++x) ASSERT_EQ(row[x], 0);
      const int line = code - 1, glyph_row = colour - 32;
      ASSERT_GE(glyph_row, 0);
      ASSERT_LT(glyph_row, 14);
      ASSERT_EQ(300 + 14 * line + glyph_row, rendered_at);
    }
  }
  // The last frame before the text goes: line 47 on rows 8-21, the lower
  // eight rows of line 46 above it, nothing below.
  for (int y = 0; y < 22; ++y) {
    const bool line_47 = y >= 8;
    const uint8_t* row = row_of(rig.screen, y);
    EXPECT_EQ(row[0], 32 + (line_47 ? y - 8 : y + 6)) << "row " << y;
    EXPECT_EQ(row[3] != 0, line_47) << "row " << y;  // 48 lit, 47 clear
  }
  for (int y = 22; y < SCREEN_H; ++y) ASSERT_TRUE(row_all(rig.screen, y, 0)) << "row " << y;
}

// The screen is normally put together from two parts of the ring. Here view_row is 0, so the
// second part is empty. Ring row y is filled with y + 1 so that a shifted copy would be noticed.
TEST(Scroller, WholeRingInOneCopyWhenViewRowIsZero) {
  scroll_rig rig;
  for (int y = 0; y < SCREEN_H; ++y) {
    std::memset(rig.ring.data() + y * SCREEN_W, y + 1, SCREEN_W);
  }
  // The text row goes to ring row 199, replacing its 200 with blanks, and render_row then wraps to
  // 0.
  rig.s = scroller_state{0, 0, 199, 0, 0, 80};
  const char* const empty[] = {""};
  const auto glyphs = test_font();
  scroller_step_text(rig.s, empty, glyphs.data(), rig.ring.data(), rig.screen.data());
  for (uint8_t y = 0; y < SCREEN_H - 1; ++y) ASSERT_TRUE(row_all(rig.screen, y, static_cast<uint8_t>(y + 1))) << y;
  EXPECT_TRUE(row_all(rig.screen, 199, 0)) << "the row just rendered, blank";
  EXPECT_EQ(rig.s.view_row, 1);
  EXPECT_EQ(rig.s.render_row, 0);
}

// What one line draws at glyph row 5: the glyph and colour base of each
// 8-pixel cell, and the colour left for the next line.
TEST(Scroller, ColourCodes) {
  struct cell {
    uint8_t ch;  // 0: a blank cell
    uint8_t base;
  };
  struct code_case {
    const char* name;
    uint8_t colour_before;
    const char* line;
    std::vector<cell> cells;
    uint8_t colour_after;
  };
  // The base for digit n is 16 * (n + 1), so ~1 gives 32 and ~6 gives 112. The character straight
  // after a code is drawn as it is, even a '~'. A code at the end of a line draws a blank cell but
  // still sets the colour for the next line.
  const code_case cases[] = {
      {"~1 red", 0, "~1A", {{'A', 32}}, 32},
      {"~2 blue", 0, "~2A", {{'A', 48}}, 48},
      {"~3 green", 0, "~3A", {{'A', 64}}, 64},
      {"~4 white", 0, "~4A", {{'A', 80}}, 80},
      {"~5 magenta", 0, "~5A", {{'A', 96}}, 96},
      {"~6 yellow", 0, "~6A", {{'A', 112}}, 112},
      {"no code keeps the colour", 96, "CD", {{'C', 96}, {'D', 96}}, 96},
      {"code in the middle", 80, "A~6B", {{'A', 80}, {'B', 112}}, 112},
      {"code at the end", 48, "AB~3", {{'A', 48}, {'B', 48}, {0, 0}}, 64},
      {"code after a code", 80, "~2~3A", {{'~', 48}, {'3', 48}, {'A', 48}}, 48},
  };
  const auto glyphs = test_font();
  for (const code_case& c : cases) {
    SCOPED_TRACE(c.name);
    scroll_rig rig;
    // Starts at glyph row 5 with render_row 0, so the result lands in ring row 0 and each lit
    // pixel is the base plus 5, for example 37 after ~1.
    rig.s = scroller_state{0, 5, 0, 1, 0, c.colour_before};
    const char* const lines[] = {c.line};
    scroller_step_text(rig.s, lines, glyphs.data(), rig.ring.data(), rig.screen.data());
    EXPECT_EQ(rig.s.text_colour, c.colour_after);

    const uint8_t* row = row_of(rig.ring, 0);
    for (int x = 0; x < SCREEN_W; ++x) {
      const size_t index = static_cast<size_t>(x / 8);
      uint8_t want = 0;
      if (index < c.cells.size() && c.cells[index].ch != 0) {
        const uint8_t bits = 0x80 | (c.cells[index].ch & 0x7F);
        // Bit 7 is the leftmost pixel of a cell, so the mask moves right as x grows.
        if (bits & (0x80 >> (x % 8))) want = static_cast<uint8_t>(c.cells[index].base + 5);
      }
      ASSERT_EQ(row[x], want) << "pixel " << x;
    }
  }
}

TEST(Scroller, StaysOnTheLastEmptyLine) {
  const auto glyphs = test_font();
  const auto lines = numbered_lines();
  scroll_rig rig;
  start(rig);
  for (int step = 1; step <= 1000; ++step) {
    scroller_step_text(rig.s, lines.ptr.data(), glyphs.data(), rig.ring.data(),
                       rig.screen.data());
    ASSERT_EQ(rig.s.line_index, std::min(step / 14, 48)) << "step " << step;
    ASSERT_EQ(rig.s.glyph_row, step % 14);
  }
  // The last text row is rendered in step 672 and leaves the top of the screen after step 871,
  // well before step 1000.
  EXPECT_EQ(rig.screen, filled(0)) << "only blank rows after 200 frames of the empty line";
}

}  // namespace
