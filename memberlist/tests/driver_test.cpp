// The driver on the capture layer: start-up, the end of a run, the failure
// path, and the timeline over several repetitions of the sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "capture_run.h"
#include "logo_bands.h"

// A block of the intro's size can be refused, as a full memory would refuse
// it, whichever way it is asked for.
namespace {
int refuse_block = 0;  // the n-th such request from now is refused; 0: none

bool refused(size_t n) { return n == FRAME_BYTES && refuse_block > 0 && --refuse_block == 0; }
}  // namespace

void* operator new[](size_t n) {
  if (refused(n)) throw std::bad_alloc();
  return ::operator new(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  if (refused(n)) return nullptr;
  return ::operator new(n, std::nothrow);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, size_t) noexcept { ::operator delete(p); }

namespace {

using DriverTest = IntroTest;

TEST_F(DriverTest, KeyBeforeTheFirstFrameShowsOnlyTheBlankScreen) {
  capture_config config;
  config.key_at_start = true;
  EXPECT_EQ(run_intro(config), 0);
  const capture_log& log = capture_result();
  const vga_history& pc = vga_record();
  EXPECT_EQ(log.modes, (std::vector<uint8_t>{0x13, 0x03}));
  EXPECT_EQ(pc.blocks, (std::vector<bool>{true, true}));
  EXPECT_EQ(log.frames_shown, 0u);
  EXPECT_EQ(log.key_reads, 1u) << "the key is still read";
  // The screen the mode switch cleared, in the background colour once the
  // palette is in the DAC.
  ASSERT_EQ(pc.uploads.size(), 1u);
  EXPECT_EQ(pc.uploads[0].first, 0);
  EXPECT_EQ(pc.uploads[0].bytes, 768u);
  EXPECT_EQ(0, std::memcmp(log.dac.data(), palette, sizeof palette));
}

TEST_F(DriverTest, RefusedBlockEndsInTextModeWithStatusOne) {
  struct {
    int refused;
    std::vector<bool> blocks;
  } const cases[] = {{1, {false}}, {2, {true, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.refused) + " refused");
    capture_config config;
    config.key_after = 1;
    refuse_block = c.refused;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = run_intro(config);
    refuse_block = 0;
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    const capture_log& log = capture_result();
    const vga_history& pc = vga_record();
    EXPECT_EQ(log.modes, (std::vector<uint8_t>{0x13, 0x03}));
    EXPECT_EQ(pc.blocks, c.blocks);
    EXPECT_TRUE(pc.uploads.empty()) << "the palette is loaded only after both blocks";
    EXPECT_EQ(log.frames_shown, 0u);
    EXPECT_EQ(log.key_reads, 0u);
    EXPECT_EQ(out + err, "");
  }
}

// Band n of the logo, counted from 1.
const logo_band& band_of(int n) { return logo_bands[n - 1]; }

bool is_star(uint8_t v) { return v >= 22 && v <= 29; }
bool is_text(uint8_t v) { return v >= 32 && v <= 127; }

// What a frame shows: a logo band (0 for none), and whether any text.
// Everything else must be background or stars.
struct picture {
  int band;
  bool text;
  bool text_above_bottom_row;
  std::string fault;  // a pixel that fits neither
};

// Whether the frame holds logo band b exactly: its rows replace the screen's,
// stars showing only through its 0 pixels.
bool holds_band(const uint8_t* px, int b) {
  const int top = 100 - band_of(b).height / 2;
  for (int y = 0; y < 200; ++y) {
    const bool in_band = y >= top && y < top + band_of(b).height;
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = px[y * 320 + x];
      const uint8_t logo = in_band ? logo_picture[(band_of(b).first + y - top) * 320 + x] : 0;
      if (logo != 0 ? v != logo : (v != 0 && !is_star(v))) return false;
    }
  }
  return true;
}

picture look_at(const std::vector<uint8_t>& px) {
  picture p{0, false, false, {}};
  for (int b = 1; b <= 6 && p.band == 0; ++b) {
    if (holds_band(px.data(), b)) p.band = b;
  }
  for (size_t i = 0; i < px.size(); ++i) {
    if (is_text(px[i])) {
      p.text = true;
      if (i < 199 * 320) p.text_above_bottom_row = true;
    } else if (p.band == 0 && px[i] != 0 && !is_star(px[i]) && p.fault.empty()) {
      p.fault = "pixel " + std::to_string(i) + " holds " + std::to_string(px[i]);
    }
  }
  return p;
}

// The first glyph row that any drawn character of line 0 lights; -1 none.
int first_lit_row() {
  const char* line = member_list[0];
  for (int r = 0; r < 14; ++r) {
    for (const char* c = line; *c != '\0'; ++c) {
      if (*c == '~') {
        ++c;  // a colour code takes no column
        continue;
      }
      if (font[16 * static_cast<uint8_t>(*c) + r] != 0) return r;
    }
  }
  return -1;
}

constexpr uint32_t SEQUENCES = 3;
constexpr uint32_t RUN_FRAMES = SEQUENCES * SEQUENCE_FRAMES + 40;

TEST_F(DriverTest, EveryFrameLastsOneRefreshAndCyclingCarriesOver) {
  capture_config config;
  config.keep = {100, SEQUENCE_FRAMES + 100};
  config.key_after = RUN_FRAMES;
  ASSERT_EQ(run_intro(config), 0);
  const capture_log& log = capture_result();
  const vga_history& pc = vga_record();
  EXPECT_EQ(log.frames_shown, RUN_FRAMES);
  EXPECT_EQ(log.key_reads, 1u);
  EXPECT_EQ(log.modes, (std::vector<uint8_t>{0x13, 0x03}));

  // The start-up upload takes boundary 1; frame n is handed over after
  // boundary n + 1 and on view from boundary n + 2.
  for (uint32_t n = 1; n <= log.frames_shown; ++n) {
    ASSERT_EQ(log.frame_boundary[n - 1], n + 2) << "frame " << n;
  }

  // The whole palette once, then entries 128-254 in each cycling frame,
  // always at the start of a retrace with interrupts off.
  ASSERT_FALSE(pc.uploads.empty());
  EXPECT_EQ(pc.uploads[0].frames_before, 0u);
  EXPECT_EQ(pc.uploads[0].bytes, 768u);
  std::set<uint32_t> cycling_frames;
  for (size_t i = 1; i < pc.uploads.size(); ++i) {
    const dac_upload& u = pc.uploads[i];
    cycling_frames.insert(u.frames_before + 1);
    EXPECT_EQ(u.first, 128);
    EXPECT_EQ(u.bytes, 381u);
    EXPECT_EQ(u.bytes_unmasked, 0u);
    EXPECT_TRUE(u.at_retrace_start);
  }
  std::set<uint32_t> want_cycling;
  for (uint32_t s = 0; s < SEQUENCES; ++s) {
    for (uint32_t c = 46; c <= 269; ++c) want_cycling.insert(s * SEQUENCE_FRAMES + c);
  }
  EXPECT_EQ(cycling_frames, want_cycling);
  EXPECT_EQ(pc.uploads.size(), 1 + SEQUENCES * 224);

  // 224 rotations a sequence, never undone: a shift of 97 each time.
  for (int k = 0; k < 256; ++k) {
    constexpr int shift = SEQUENCES * 97 % 127;
    const int from = k < 128 || k == 255 ? k : 128 + (k - 128 + shift) % 127;
    EXPECT_EQ(0, std::memcmp(palette + 3 * k, loaded.data() + 3 * from, 3)) << "entry " << k;
  }
  EXPECT_EQ(0, std::memcmp(log.dac.data(), palette, sizeof palette));

  // So the logo shows other colours in the next repetition.
  ASSERT_EQ(log.kept.size(), 2u);
  const shown_frame& first = log.kept[0];
  const shown_frame& second = log.kept[1];
  EXPECT_NE(0, std::memcmp(first.dac.data() + 3 * 128, second.dac.data() + 3 * 128, 3 * 127));
  for (int i = 0; i < 127; ++i) {
    EXPECT_EQ(0, std::memcmp(second.dac.data() + 3 * (128 + i), first.dac.data() + 3 * (128 + (i + 97) % 127), 3))
        << "entry " << 128 + i;
  }
}

TEST_F(DriverTest, TimelineEventsShowAtTheirCountsInEverySequence) {
  for (int b = 1; b <= 6; ++b) {
    const uint8_t* rows = logo_picture + band_of(b).first * 320;
    ASSERT_TRUE(std::any_of(rows, rows + band_of(b).height * 320, [](uint8_t v) { return v != 0; }))
        << "logo band " << b << " is empty, so the zoom cannot be seen";
  }
  // Line 0 enters at the bottom from count 300, one glyph row a frame; its
  // first lit glyph row is the first text seen.
  const int lit = first_lit_row();
  ASSERT_GE(lit, 0) << "line 0 of the member list draws nothing";

  // Counts within a sequence and what their frame must show.
  struct sight {
    uint32_t count;
    int band;
    bool text;
  };
  std::vector<sight> sights = {
      {1, 0, false},    {35, 0, false},   {36, 6, false},  {37, 5, false},  {40, 2, false},  {41, 1, false},
      {100, 1, false},  {279, 1, false},  {280, 1, false}, {281, 2, false}, {285, 6, false}, {286, 0, false},
      {299, 0, false},  {700, 0, true},   {1149, 0, true}, {1150, 0, false},
  };
  const uint32_t text_enters = 300 + static_cast<uint32_t>(lit);
  if (lit > 0) sights.push_back({text_enters - 1, 0, false});
  sights.push_back({text_enters, 0, true});

  capture_config config;
  for (uint32_t s = 0; s < SEQUENCES; ++s) {
    for (const sight& v : sights) config.keep.push_back(s * SEQUENCE_FRAMES + v.count);
  }
  config.key_after = RUN_FRAMES;
  ASSERT_EQ(run_intro(config), 0);
  const capture_log& log = capture_result();
  ASSERT_EQ(log.kept.size(), config.keep.size());
  for (const shown_frame& f : log.kept) {
    const uint32_t count = (f.number - 1) % SEQUENCE_FRAMES + 1;
    const auto want = std::find_if(sights.begin(), sights.end(), [&](const sight& v) { return v.count == count; });
    ASSERT_NE(want, sights.end());
    const picture p = look_at(f.pixels);
    SCOPED_TRACE("frame " + std::to_string(f.number));
    EXPECT_EQ(p.band, want->band);
    EXPECT_EQ(p.text, want->text);
    EXPECT_EQ(p.fault, "");
    if (count == text_enters) {
      EXPECT_FALSE(p.text_above_bottom_row) << "text enters at the bottom row";
    }
  }
}

}  // namespace
