// The logo picture: six bands of the four-letter logo in the rows the zoom
// copies, each letter shaded inside its own colour wave.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "generator_run.h"
#include "intro.h"

namespace {

struct band_rows {
  int first;
  int rows;
};

// Where the zoom takes each band from, largest first.
constexpr band_rows bands[] = {{0, 59}, {60, 45}, {106, 37}, {144, 26}, {171, 15}, {187, 11}};

struct wave {
  const char* letter;
  int first_entry;
  int last_entry;
};

// The letters from left to right and the palette entries each may use.
constexpr wave waves[] = {{"Z", 160, 183}, {"u", 128, 143}, {"R", 192, 216}, {"K", 224, 247}};

// Entries that are black in the palette: a pixel using one would not show.
constexpr int black_entries[] = {159, 160, 191};

int pixel(int x, int y) { return logo_picture[y * SCREEN_W + x]; }

bool column_inked(const band_rows& b, int x) {
  for (int y = b.first; y < b.first + b.rows; ++y)
    if (pixel(x, y) != 0) return true;
  return false;
}

struct span {
  int left;
  int right;  // inclusive
};

// The letters of a band: runs of inked columns between empty ones.
std::vector<span> letter_spans(const band_rows& b) {
  std::vector<span> spans;
  for (int x = 0; x < SCREEN_W; ++x) {
    if (!column_inked(b, x)) continue;
    if (spans.empty() || spans.back().right != x - 1)
      spans.push_back({x, x});
    else
      spans.back().right = x;
  }
  return spans;
}

struct extent {
  int top = SCREEN_H;
  int bottom = -1;
  int left = SCREEN_W;
  int right = -1;
};

extent ink_extent(const band_rows& b) {
  extent e;
  for (int y = b.first; y < b.first + b.rows; ++y)
    for (int x = 0; x < SCREEN_W; ++x)
      if (pixel(x, y) != 0) {
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
      }
  return e;
}

TEST(LogoPicture, RowsOutsideTheBandsAreEmpty) {
  for (int y = 0; y < SCREEN_H; ++y) {
    const bool in_band = std::any_of(std::begin(bands), std::end(bands),
                                     [y](const band_rows& b) { return y >= b.first && y < b.first + b.rows; });
    if (in_band) continue;
    for (int x = 0; x < SCREEN_W; ++x) ASSERT_EQ(pixel(x, y), 0) << "row " << y << " column " << x;
  }
}

TEST(LogoPicture, EachBandFillsItsHeightAndStandsOnTheMiddleColumn) {
  for (const band_rows& b : bands) {
    SCOPED_TRACE("band at row " + std::to_string(b.first));
    const extent e = ink_extent(b);
    ASSERT_GE(e.bottom, 0) << "band is empty";
    const int slack = b.rows / 8;
    EXPECT_LE(e.top - b.first, slack);
    EXPECT_LE(b.first + b.rows - 1 - e.bottom, slack);
    EXPECT_GT(e.left, 0);
    EXPECT_LT(e.right, SCREEN_W - 1);
    EXPECT_LE(std::abs(e.left - (SCREEN_W - 1 - e.right)), 2) << "columns " << e.left << " to " << e.right;
  }
}

TEST(LogoPicture, BandsShrinkInBothDirectionsAlike) {
  const extent largest = ink_extent(bands[0]);
  const double ratio = double(largest.right - largest.left + 1) / (largest.bottom - largest.top + 1);
  int previous_width = SCREEN_W;
  for (const band_rows& b : bands) {
    SCOPED_TRACE("band at row " + std::to_string(b.first));
    const extent e = ink_extent(b);
    const int w = e.right - e.left + 1;
    const int h = e.bottom - e.top + 1;
    EXPECT_LT(w, previous_width);
    EXPECT_NEAR(double(w) / h, ratio, 0.1 * ratio);
    previous_width = w;
  }
}

TEST(LogoPicture, EachLetterIsShadedWithinItsWave) {
  for (const band_rows& b : bands) {
    SCOPED_TRACE("band at row " + std::to_string(b.first));
    const std::vector<span> spans = letter_spans(b);
    ASSERT_EQ(spans.size(), std::size(waves)) << "letters not separated by empty columns";
    for (size_t i = 0; i < spans.size(); ++i) {
      const wave& w = waves[i];
      SCOPED_TRACE(std::string("letter ") + w.letter);
      std::vector<int> used;
      double upper_sum = 0, lower_sum = 0;
      int upper_count = 0, lower_count = 0;
      for (int y = b.first; y < b.first + b.rows; ++y)
        for (int x = spans[i].left; x <= spans[i].right; ++x) {
          const int p = pixel(x, y);
          if (p == 0) continue;
          ASSERT_GE(p, w.first_entry) << "at (" << x << ", " << y << ")";
          ASSERT_LE(p, w.last_entry) << "at (" << x << ", " << y << ")";
          for (int black : black_entries) ASSERT_NE(p, black) << "at (" << x << ", " << y << ")";
          used.push_back(p);
          if (2 * (y - b.first) < b.rows) {
            upper_sum += p;
            ++upper_count;
          } else {
            lower_sum += p;
            ++lower_count;
          }
        }
      // The wave runs through the letter: indices rise down the letter and
      // many entries are in use, not a flat fill.
      std::sort(used.begin(), used.end());
      const auto distinct = std::unique(used.begin(), used.end()) - used.begin();
      EXPECT_GE(distinct, std::min(b.rows / 2, 8));
      ASSERT_GT(upper_count, 0);
      ASSERT_GT(lower_count, 0);
      EXPECT_LT(upper_sum / upper_count, lower_sum / lower_count);
    }
  }
}

// The logo generator refuses a faulty description, naming the line, and
// writes nothing.
TEST(LogoGenerator, RefusesAFaultyDescription) {
  struct {
    const char* what;
    const char* text;
    const char* message;
  } const cases[] = {
      {"unknown_keyword", "band 0 10\nletter Z 160 183 90\nsquare 0,0\n", ":3: unknown keyword"},
      {"bad_corner", "band 0 10\nletter Z 160 183 90\noutline 0,0 5x,1 2,2\n", ":3: bad corner"},
      {"outline_first", "outline 0,0 1,0 1,1\n", ":1: outline before any letter"},
      {"too_wide", "band 0 100\nletter Z 160 183 900\noutline 0,0 1,0 1,1\n", "logo wider than the picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const generator_result r = run_generator(LOGO_GEN_PATH, c.text, std::string("logo_") + c.what);
    EXPECT_GT(r.status, 0) << "a refused source must fail the generator";
    EXPECT_NE(r.said.find(c.message), std::string::npos) << "got: " << r.said;
    EXPECT_FALSE(r.wrote) << "output written despite the error";
  }
}

}  // namespace
