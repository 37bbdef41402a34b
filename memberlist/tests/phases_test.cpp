// Whole frames as memberlist-capture writes them, one from each phase of the
// sequence, held against what each phase must show: which rows and which
// palette ranges hold pixels, and which colours the palette has reached.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "intro.h"
#include "png_read.h"

namespace {

namespace fs = std::filesystem;

constexpr int STAR_FIRST = 22, STAR_LAST = 29;
constexpr int TEXT_FIRST = 32, TEXT_LAST = 127;
constexpr int LOGO_FIRST = 128, LOGO_LAST = 254;

// Frames 20, 38, 150 and 700 of the first sequence, written once for all tests.
class Phases : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = make_temp_dir("phases");
    ASSERT_FALSE(dir.empty());
    for (int frame : {20, 38, 150, 700}) {
      const std::string n = std::to_string(frame);
      const pid_t pid = spawn({CAPTURE_EXE, n, n, dir.string()}, environment({}), "/dev/null", "/dev/null");
      ASSERT_EQ(wait_exit(pid, 60), 0) << "memberlist-capture " << n << " " << n;
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static png_file frame(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", n);
    png_file f = read_png(dir / name);
    EXPECT_TRUE(f.ok) << name;
    EXPECT_EQ(f.width, 320u);
    EXPECT_EQ(f.height, 200u);
    EXPECT_EQ(f.bit_depth, 8);
    return f;
  }
  static inline fs::path dir;
};

uint8_t pixel(const png_file& f, int x, int y) { return f.pixels.data()[y * 320 + x]; }

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The rows that hold pixels of a palette range, as [first, last]; -1s when none.
std::pair<int, int> rows_holding(const png_file& f, int lo, int hi) {
  int first = -1, last = -1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (in(pixel(f, x, y), lo, hi)) {
        if (first < 0) first = y;
        last = y;
      }
  return {first, last};
}

int level8(int v) { return (v * 255 + 31) / 63; }

// The PLTE entry p as the palette shows it after k rotations of 128..254.
void expect_rotated(const png_file& f, int k) {
  ASSERT_EQ(f.plte.size(), 256u);
  for (int p = 0; p < 256; ++p) {
    int from = p;
    if (in(p, LOGO_FIRST, LOGO_LAST)) from = LOGO_FIRST + (p - LOGO_FIRST + k) % 127;
    const png_color& c = f.plte.data()[p];
    EXPECT_EQ(c.red, level8(palette[3 * from])) << "entry " << p;
    EXPECT_EQ(c.green, level8(palette[3 * from + 1])) << "entry " << p;
    EXPECT_EQ(c.blue, level8(palette[3 * from + 2])) << "entry " << p;
  }
}

TEST_F(Phases, StarsAloneBeforeTheLogo) {
  const png_file f = frame(20);
  int stars = 0;
  for (uint8_t v : f.pixels) {
    EXPECT_TRUE(v == 0 || in(v, STAR_FIRST, STAR_LAST)) << int(v);
    stars += v != 0;
  }
  EXPECT_GT(stars, 0);
  EXPECT_LE(stars, STAR_COUNT);
  expect_rotated(f, 0);
}

TEST_F(Phases, ZoomBandStandsInItsRows) {
  // Count 38 shows band 4: screen rows 87 to 112.
  const png_file f = frame(38);
  EXPECT_EQ(rows_holding(f, LOGO_FIRST, LOGO_LAST), std::make_pair(87, 112));
  EXPECT_EQ(rows_holding(f, TEXT_FIRST, TEXT_LAST), std::make_pair(-1, -1));
  expect_rotated(f, 0);
}

TEST_F(Phases, HoldWhileCyclingShowsTheRotatedPalette) {
  // Band 1 on rows 71 to 129; frames 46 to 150 have rotated 105 times.
  const png_file f = frame(150);
  EXPECT_EQ(rows_holding(f, LOGO_FIRST, LOGO_LAST), std::make_pair(71, 129));
  for (int y = 0; y < 200; ++y) {
    if (y >= 71 && y <= 129) continue;
    for (int x = 0; x < 320; ++x) EXPECT_TRUE(pixel(f, x, y) == 0 || in(pixel(f, x, y), STAR_FIRST, STAR_LAST));
  }
  expect_rotated(f, 105);
}

TEST_F(Phases, ScrollShadesEachRowByItsGlyphRow) {
  // At count 700 screen row y shows the pixel row rendered at count 501 + y,
  // so a text pixel there is drawn in its colour's entry for glyph row
  // (201 + y) mod 14.
  const png_file f = frame(700);
  int checked = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int v = pixel(f, x, y);
      EXPECT_FALSE(in(v, LOGO_FIRST, LOGO_LAST));
      if (!in(v, TEXT_FIRST, TEXT_LAST)) continue;
      EXPECT_EQ(v % 16, (201 + y) % 14) << "x " << x << " y " << y;
      ++checked;
    }
  EXPECT_GT(checked, 1000);
  // Logo colours stopped at count 269: 224 rotations.
  expect_rotated(f, 224);
}

}  // namespace
