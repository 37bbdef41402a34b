// The logo picture: six bands of the four-letter logo in the rows the zoom
// copies, each letter shaded inside its own colour wave.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generator_run.h"
#include "intro.h"
#include "logo_bands.h"

namespace {

struct wave {
  const char* letter;
  int first_entry;
  int last_entry;
};

// The letters from left to right and the palette entries each may use.
constexpr wave waves[] = {{"Z", 160, 183}, {"u", 128, 143}, {"R", 192, 216}, {"K", 224, 247}};

// Background regions each letter closes in, the same at every size: the R's
// bowl and nothing else (stars show through them).
constexpr int counters[] = {0, 0, 1, 0};

// Entries that are black in the palette: a pixel using one would not show.
constexpr int black_entries[] = {159, 160, 191};

int pixel(int x, int y) { return logo_picture[y * SCREEN_W + x]; }

bool column_inked(const logo_band& b, int x) {
  for (int y = b.first; y < b.first + b.height; ++y)
    if (pixel(x, y) != 0) return true;
  return false;
}

struct span {
  int left;
  int right;  // inclusive
};

// The letters of a band: runs of inked columns between empty ones.
std::vector<span> letter_spans(const logo_band& b) {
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

extent ink_extent(const logo_band& b) {
  extent e;
  for (int y = b.first; y < b.first + b.height; ++y)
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
    const bool in_band = std::any_of(std::begin(logo_bands), std::end(logo_bands),
                                     [y](const logo_band& b) { return y >= b.first && y < b.first + b.height; });
    if (in_band) continue;
    for (int x = 0; x < SCREEN_W; ++x) ASSERT_EQ(pixel(x, y), 0) << "row " << y << " column " << x;
  }
}

TEST(LogoPicture, EachBandFillsItsHeightAndStandsOnTheMiddleColumn) {
  for (const logo_band& b : logo_bands) {
    SCOPED_TRACE("band at row " + std::to_string(b.first));
    const extent e = ink_extent(b);
    ASSERT_GE(e.bottom, 0) << "band is empty";
    const int slack = b.height / 8;
    EXPECT_LE(e.top - b.first, slack);
    EXPECT_LE(b.first + b.height - 1 - e.bottom, slack);
    EXPECT_GT(e.left, 0);
    EXPECT_LT(e.right, SCREEN_W - 1);
    EXPECT_LE(std::abs(e.left - (SCREEN_W - 1 - e.right)), 2) << "columns " << e.left << " to " << e.right;
  }
}

TEST(LogoPicture, BandsShrinkInBothDirectionsAlike) {
  const extent largest = ink_extent(logo_bands[0]);
  const double ratio = double(largest.right - largest.left + 1) / (largest.bottom - largest.top + 1);
  int previous_width = SCREEN_W;
  for (const logo_band& b : logo_bands) {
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
  for (const logo_band& b : logo_bands) {
    SCOPED_TRACE("band at row " + std::to_string(b.first));
    const std::vector<span> spans = letter_spans(b);
    ASSERT_EQ(spans.size(), std::size(waves)) << "letters not separated by empty columns";
    for (size_t i = 0; i < spans.size(); ++i) {
      const wave& w = waves[i];
      SCOPED_TRACE(std::string("letter ") + w.letter);
      std::vector<int> used;
      double upper_sum = 0, lower_sum = 0;
      int upper_count = 0, lower_count = 0;
      for (int y = b.first; y < b.first + b.height; ++y)
        for (int x = spans[i].left; x <= spans[i].right; ++x) {
          const int p = pixel(x, y);
          if (p == 0) continue;
          ASSERT_GE(p, w.first_entry) << "at (" << x << ", " << y << ")";
          ASSERT_LE(p, w.last_entry) << "at (" << x << ", " << y << ")";
          for (int black : black_entries) ASSERT_NE(p, black) << "at (" << x << ", " << y << ")";
          used.push_back(p);
          if (2 * (y - b.first) < b.height) {
            upper_sum += p;
            ++upper_count;
          } else {
            lower_sum += p;
            ++lower_count;
          }
        }
      // The wave runs through the letter, not a flat fill: many entries are
      // in use and the indices fall down the letter, so each letter is
      // brightest at its top and the rotating palette runs the colours down.
      std::sort(used.begin(), used.end());
      const auto distinct = std::unique(used.begin(), used.end()) - used.begin();
      EXPECT_GE(distinct, std::min(b.height / 2, 8));
      ASSERT_GT(upper_count, 0);
      ASSERT_GT(lower_count, 0);
      EXPECT_GT(upper_sum / upper_count, lower_sum / lower_count);
    }
  }
}

// A background region no path of background leads out of, within a band.
struct enclosed {
  int left = SCREEN_W, right = -1, top = SCREEN_H, bottom = -1;
};

// The band's enclosed background, four-connected: a gap between two ink
// pixels that touch only at a corner still closes a region in.
std::vector<enclosed> enclosed_regions(const logo_band& b) {
  const int h = b.height;
  std::vector<int> seen(static_cast<size_t>(h * SCREEN_W), 0);  // 0 unseen, 1 open, 2 enclosed
  auto background = [&](int x, int y) { return pixel(x, b.first + y) == 0; };
  std::vector<enclosed> regions;
  for (int start = 0; start < h * SCREEN_W; ++start) {
    if (seen[static_cast<size_t>(start)] != 0 || !background(start % SCREEN_W, start / SCREEN_W)) continue;
    std::vector<int> region{start}, stack{start};
    seen[static_cast<size_t>(start)] = 1;
    bool open = false;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % SCREEN_W, y = at / SCREEN_W;
      open = open || x == 0 || y == 0 || x == SCREEN_W - 1 || y == h - 1;
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= SCREEN_W || n[1] >= h) continue;
        const int i = n[1] * SCREEN_W + n[0];
        if (seen[static_cast<size_t>(i)] != 0 || !background(n[0], n[1])) continue;
        seen[static_cast<size_t>(i)] = 1;
        region.push_back(i);
        stack.push_back(i);
      }
    }
    if (open) continue;
    enclosed e;
    for (int i : region) {
      e.left = std::min(e.left, i % SCREEN_W);
      e.right = std::max(e.right, i % SCREEN_W);
      e.top = std::min(e.top, i / SCREEN_W);
      e.bottom = std::max(e.bottom, i / SCREEN_W);
    }
    regions.push_back(e);
  }
  return regions;
}

TEST(LogoPicture, TheOnlyEnclosedBackgroundIsTheLettersCounters) {
  for (const logo_band& b : logo_bands) {
    SCOPED_TRACE("band at row " + std::to_string(b.first));
    const std::vector<span> spans = letter_spans(b);
    ASSERT_EQ(spans.size(), std::size(waves));
    int found[std::size(waves)] = {};
    for (const enclosed& e : enclosed_regions(b)) {
      const auto in = std::find_if(spans.begin(), spans.end(),
                                   [&](const span& s) { return s.left <= e.left && e.right <= s.right; });
      ASSERT_NE(in, spans.end()) << "enclosed background at columns " << e.left << "-" << e.right;
      const size_t letter = static_cast<size_t>(in - spans.begin());
      SCOPED_TRACE(std::string("letter ") + waves[letter].letter);
      EXPECT_GT(counters[letter], found[letter])
          << "a hole in the ink at (" << e.left << ", " << b.first + e.top << ")";
      // A counter is an opening, not a pinhole.
      EXPECT_GE(e.right - e.left, 1) << "at (" << e.left << ", " << b.first + e.top << ")";
      EXPECT_GE(e.bottom - e.top, 1) << "at (" << e.left << ", " << b.first + e.top << ")";
      ++found[letter];
    }
    for (size_t i = 0; i < std::size(waves); ++i)
      EXPECT_EQ(found[i], counters[i]) << "counters of " << waves[i].letter;
  }
}

// The logo generator refuses a faulty source, naming the line, and writes
// nothing.
TEST(LogoGenerator, RefusesAFaultySource) {
  struct {
    const char* what;
    std::string text;
    const char* message;
  } const cases[] = {
      {"unknown_keyword", "letter Z 161 183\nsquare 0,0\n", ":2: unknown keyword"},
      {"bad_character", "letter Z 161 183\nband 0 1\n|.x.|\n", ":3: bad drawing character"},
      {"past_the_last_tone", "letter Z 161 183\nband 0 1\n|.G.|\n", ":3: bad drawing character"},
      {"lower_case_tone", "letter Z 161 183\nband 0 1\n|.a.|\n", ":3: bad drawing character"},
      {"tones_first", "tones 161 170\n", ":1: tones before any letter"},
      {"tone_outside_wave", "letter Z 161 183\ntones 170 184\n", ":2: tone outside the wave"},
      {"tones_twice", "letter Z 161 183\ntones 170\ntones 171\n", ":3: second tones line"},
      {"tone_not_a_number", "letter Z 161 183\ntones 170 x\n", ":2: bad 'tones' line"},
      {"too_wide", "letter Z 161 183\nband 0 1\n|" + std::string(321, '#') + "|\n",
       ":3: drawing wider than the picture"},
      {"short_band", "letter Z 161 183\nband 0 2\n|.|\nband 5 1\n", ":4: band at row 0 needs 2 drawing rows"},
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
