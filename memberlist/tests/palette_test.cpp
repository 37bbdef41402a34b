// The built-in palette, its rotation and its upload through the DAC ports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_run.h"

namespace {

// Levels that climb evenly: steps(4, 4, 15) gives 4, 8 and so on up to 60. A count of 0 gives an
// empty list.
std::vector<int> steps(int start, int step, int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(start + i * step);
  return v;
}

// The palette by roles: from entry `first` on, the named channels take the
// levels in turn; every level not named is 0.
struct role {
  // Levels go to consecutive entries, one each, so a role covers `first` to first + levels.size()
  // - 1, which has to stay below 256.
  size_t first;
  // Each letter gets the same level: "RB" sets red and blue and leaves green as it was.
  const char* channels;
  std::vector<int> levels;
};

std::array<uint8_t, 768> expected_palette() {
  const std::vector<int> r16 = {31, 35, 40, 44, 49, 53, 58, 63, 59, 55, 51, 47, 43, 39, 35, 31};
  const std::vector<int> falling = {56, 52, 49, 45, 41, 37, 33, 30, 26, 22, 19, 15, 11, 7, 3};
  const std::vector<int> falling_rb = {59, 56, 52, 47, 43, 40, 36, 31, 28, 24, 20, 15, 12, 8, 4};
  const std::vector<role> roles = {
      {0, "B", {6}},
      {1, "RG", steps(4, 4, 15)},
      {16, "RGB", {0, 3, 7, 12, 16, 20, 24, 29, 33, 37, 41, 46, 50, 54, 58, 63}},
      {32, "R", r16},
      {48, "B", r16},
      {64, "G", r16},
      {80, "RGB", r16},
      {96, "RB", r16},
      {112, "R", {53, 54, 55, 57, 58, 60, 61, 63, 61, 60, 59, 58, 56, 55, 54, 53}},
      {112, "G", {47, 49, 51, 53, 56, 58, 60, 63, 60, 58, 56, 54, 52, 50, 48, 47}},
      {128, "R", {6, 10, 13, 17, 20, 24, 27, 31, 35, 38, 42, 45, 49, 52, 56, 59}},
      {128, "G", {5, 9, 12, 16, 20, 23, 27, 31, 34, 38, 41, 45, 49, 52, 56, 59}},
      {144, "RG", falling},
      {161, "R", steps(3, 4, 15)},
      {176, "R", falling_rb},
      {192, "G", steps(3, 4, 15)},
      {207, "G", {60}},
      {208, "G", falling},
      {223, "B", {3, 7, 10, 14, 17, 21, 24, 28, 31, 35, 38, 42, 45, 49, 52, 56, 59}},
      {240, "B", falling_rb},
      {255, "RGB", {63}},
  };
  // Starts all zero because the roles leave gaps: entries 159, 160 and 191 belong to none and are
  // expected black. Roles can also share entries, as the R and G ones at 112 and at 128 do, so
  // each writes its own channels and clears nothing.
  std::array<uint8_t, 768> p{};
  for (const role& r : roles) {
    for (size_t i = 0; i < r.levels.size(); ++i) {
      for (const char* c = r.channels; *c != '\0'; ++c) {
        const size_t channel = *c == 'R' ? 0 : *c == 'G' ? 1 : 2;
        // Three bytes an entry, red first: in the role at 16, i = 3 and G give p[3 * 19 + 1] = 12.
        p[3 * (r.first + i) + channel] = static_cast<uint8_t>(r.levels[i]);
      }
    }
  }
  return p;
}

// Text rather than bytes, so a mismatch prints all three levels of the entry.
std::string entry(const uint8_t* p, int k) {
  return std::to_string(p[3 * k]) + "," + std::to_string(p[3 * k + 1]) + "," + std::to_string(p[3 * k + 2]);
}

// The logo range after `shift` rotations of `from`, by index arithmetic.
std::array<uint8_t, 768> shifted(const std::array<uint8_t, 768>& from, size_t shift) {
  std::array<uint8_t, 768> p = from;
  for (size_t i = 0; i < 127; ++i) {
    // With shift 97, entry 128 takes entry 225, and entry 254 wraps to 128 + 223 % 127 = 224.
    // Reading `from`, not p, keeps entries already moved out of the result.
    for (size_t c = 0; c < 3; ++c) p[3 * (128 + i) + c] = from[3 * (128 + (i + shift) % 127) + c];
  }
  return p;
}

using PaletteTest = IntroTest;

TEST_F(PaletteTest, EveryEntryHasTheLevelsOfItsRole) {
  const std::array<uint8_t, 768> want = expected_palette();
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(entry(palette, k), entry(want.data(), k)) << "entry " << k;
  }
}

TEST_F(PaletteTest, RotatingOneEntryChangesNothing) {
  const uint16_t entries[] = {0, 128, 254, 255};
  for (const uint16_t k : entries) {
    // Both bounds are inclusive, so equal ones make a ring of one entry. The palette is not
    // restored between cases: each call must leave it intact for the next.
    rotate_palette(k, k, palette);
    EXPECT_EQ(0, std::memcmp(palette, loaded.data(), sizeof palette)) << "entry " << k;
  }
}

TEST_F(PaletteTest, OneRotationMovesEachColourOneEntryDown) {
  rotate_palette(128, 254, palette);
  for (int k = 0; k < 256; ++k) {
    // Entry 254 receives what 128 held, closing the ring; entries below 128 and entry 255 lie
    // outside it and stay.
    const int from = k < 128 || k == 255 ? k : k == 254 ? 128 : k + 1;
    EXPECT_EQ(entry(palette, k), entry(loaded.data(), from)) << "entry " << k;
  }
}

TEST_F(PaletteTest, RepeatedRotationsShiftTheLogoRing) {
  // 127 rotations come round again; a sequence's 224 shift by 97.
  struct {
    int rotations;
    // Rotations modulo the ring's 127 entries: 3 * 224 = 672 is five full turns and 37, which is
    // also 291 % 127.
    size_t shift;
  } const cases[] = {{2, 2}, {97, 97}, {127, 0}, {224, 97}, {3 * 224, 3 * 97 % 127}};
  for (const auto& c : cases) {
    // Each case counts its rotations from the loaded palette, not from where the previous case
    // ended.
    std::memcpy(palette, loaded.data(), sizeof palette);
    for (int i = 0; i < c.rotations; ++i) rotate_palette(128, 254, palette);
    const std::array<uint8_t, 768> want = shifted(loaded, c.shift);
    EXPECT_EQ(0, std::memcmp(palette, want.data(), sizeof palette)) << c.rotations << " rotations";
  }
}

TEST_F(PaletteTest, UploadLoadsExactlyTheEntriesAsked) {
  struct {
    uint16_t first, last;
  } const cases[] = {{0, 0}, {128, 128}, {255, 255}, {128, 254}, {0, 255}};
  for (const auto& c : cases) {
    // A new capture for each case: the checks below expect one upload, at boundary 1, and zeros in
    // every entry not asked for.
    capture_start({});
    set_palette(c.first, c.last, palette);
    const capture_log& log = capture_result();
    const vga_history& pc = vga_record();
    SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
    ASSERT_EQ(pc.uploads.size(), 1u);
    const dac_upload& u = pc.uploads[0];
    EXPECT_EQ(u.first, c.first);
    // Inclusive bounds, three bytes an entry: 128 to 254 is 127 entries, 381 bytes.
    EXPECT_EQ(u.bytes, (c.last - c.first + 1u) * 3u);
    EXPECT_EQ(u.bytes_unmasked, 0u) << "data written with interrupts enabled";
    EXPECT_TRUE(u.at_retrace_start);
    EXPECT_EQ(u.boundary, 1u);
    for (int k = 0; k < 256; ++k) {
      const bool loaded_here = k >= c.first && k <= c.last;
      EXPECT_EQ(entry(log.dac.data(), k), loaded_here ? entry(palette, k) : "0,0,0") << "entry " << k;
    }
  }
}

TEST_F(PaletteTest, UploadRightAfterARetraceWaitsForTheNextOne) {
  capture_start({});
  set_palette(0, 255, palette);
  // Asked for with no wait in between, so it must not share the first upload's retrace: boundary
  // 2, not 1.
  set_palette(128, 254, palette);
  const vga_history& pc = vga_record();
  ASSERT_EQ(pc.uploads.size(), 2u);
  EXPECT_EQ(pc.uploads[0].boundary, 1u);
  EXPECT_EQ(pc.uploads[1].boundary, 2u);
  EXPECT_TRUE(pc.uploads[1].at_retrace_start);
}

}  // namespace
