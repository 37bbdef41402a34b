// The intro left running: a million frames through the capture layer, with
// no image written. Its memory must stay as it was after the first sequence,
// the timeline must come round every 1150 frames, and the palette must carry
// its rotation over from one sequence to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "capture_run.h"
#include "proc_stat.h"

#ifndef LONGRUN_FRAMES
#define LONGRUN_FRAMES 1000000
#endif

// Every operator new of this test program is counted, so that heap in use
// can be compared between two runs of the intro.
namespace {

long long live_bytes = 0;
constexpr size_t HEADER = alignof(std::max_align_t);

void* counted_alloc(size_t n) {
  void* p = std::malloc(n + HEADER);
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  live_bytes += static_cast<long long>(n);
  return static_cast<char*>(p) + HEADER;
}

void counted_free(void* q) noexcept {
  if (q == nullptr) return;
  void* p = static_cast<char*>(q) - HEADER;
  live_bytes -= static_cast<long long>(*static_cast<size_t*>(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return counted_alloc(n); }
void* operator new[](size_t n) { return counted_alloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

namespace {

// What the capture layer's own record holds that grows with the run: one
// entry per frame shown, one per DAC upload, and the frames kept.
long long log_bytes(const capture_log& log) {
  const vga_history& pc = vga_record();
  long long n = static_cast<long long>(log.frame_boundary.capacity() * sizeof(uint64_t) +
                                       pc.uploads.capacity() * sizeof(dac_upload) +
                                       log.kept.capacity() * sizeof(shown_frame));
  for (const shown_frame& f : log.kept) n += static_cast<long long>(f.pixels.capacity());
  return n;
}

struct run_memory {
  long long heap;      // heap in use after the run, less the record's growth
  long long resident;  // resident set size after the run
  long long logged;    // the record's growth
};

// Runs the intro until a key after frame `frames`, keeping the given frames.
run_memory run_measured(uint32_t frames, std::vector<uint32_t> keep) {
  capture_start(capture_config{});  // release what an earlier run held
  const long long before = live_bytes;
  capture_config config;
  config.key_after = frames;
  config.keep = std::move(keep);
  EXPECT_EQ(run_intro(config), 0);
  EXPECT_EQ(capture_result().frames_shown, frames);
  const capture_log& log = capture_result();
  return {live_bytes - before - log_bytes(log), resident_bytes(), log_bytes(log)};
}

// Frame number `count` of sequence `s` (both from 1).
uint32_t frame_of(uint32_t s, uint32_t count) { return (s - 1) * SEQUENCE_FRAMES + count; }

// The frame as the effects left it, stars taken out: the stars fly on from
// one sequence to the next, everything else must come back the same.
std::vector<uint8_t> without_stars(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> v = pixels;
  for (uint8_t& p : v) {
    if (p >= 22 && p <= 29) p = 0;
  }
  return v;
}

using LongRun = IntroTest;

TEST_F(LongRun, AMillionFramesKeepMemoryTimelineAndPaletteInStep) {
  constexpr uint32_t FRAMES = LONGRUN_FRAMES;
  constexpr uint32_t LAST = (FRAMES - 1) / SEQUENCE_FRAMES + 1;  // the sequence the last frame is in
  constexpr uint32_t LAST_COUNT = (FRAMES - 1) % SEQUENCE_FRAMES + 1;
  static_assert(LAST >= 3, "long enough to come round more than once");
  // 224 rotations in each whole sequence (97 places net), and those of the last so far.
  const uint32_t rotations = (LAST - 1) * 224 + (LAST_COUNT < 46 ? 0 : std::min(LAST_COUNT, 269u) - 45);

  // One point of each phase, and the frames either side of the restart.
  const uint32_t counts[] = {1, 35, 36, 41, 100, 280, 285, 286, 300, 500, 1149, 1150};
  // The last sequence to hold every one of them.
  const uint32_t whole = LAST_COUNT == SEQUENCE_FRAMES ? LAST : LAST - 1;

  // The first sequence, and one frame of the next; its pictures are kept
  // to be compared with the same counts of a late sequence.
  std::vector<uint32_t> keep;
  for (const uint32_t c : counts) keep.push_back(frame_of(1, c));
  // The capture layer keeps the room its lists once took from one run to the
  // next; a short run first lets them take it, so both measured runs start alike.
  run_measured(1, keep);
  const run_memory first = run_measured(SEQUENCE_FRAMES + 1, keep);
  std::vector<std::vector<uint8_t>> early;
  for (const shown_frame& f : capture_result().kept) early.push_back(without_stars(f.pixels));
  random_state = 1;
  std::memcpy(palette, loaded.data(), sizeof palette);

  keep.clear();
  for (const uint32_t c : counts) keep.push_back(frame_of(whole, c));
  const run_memory last = run_measured(FRAMES, keep);
  const capture_log& log = capture_result();
  const vga_history& pc = vga_record();

  // Memory: nothing gained but the record of the frames.
  EXPECT_EQ(pc.blocks, (std::vector<bool>{true, true})) << "the two blocks, once";
  EXPECT_GE(first.heap, 2 * FRAME_BYTES);
  EXPECT_EQ(last.heap, first.heap) << "heap in use changed over " << LAST << " sequences";
#ifndef LONGRUN_SANITIZED
  // Memory taken outside operator new shows here; 1 MB for the allocator's slack.
  EXPECT_LE(last.resident - first.resident, last.logged - first.logged + (1 << 20));
#endif

  // The timeline came round every 1150 frames: colour cycling in counts
  // 46-269 of each sequence, and nowhere else.
  ASSERT_EQ(pc.uploads.size(), 1 + static_cast<size_t>(rotations));
  size_t misplaced = 0;
  for (size_t i = 1; i < pc.uploads.size(); ++i) {
    const uint32_t count = pc.uploads[i].frames_before % SEQUENCE_FRAMES + 1;
    if (count < 46 || count > 269 || pc.uploads[i].first != 128 || pc.uploads[i].bytes != 381) ++misplaced;
  }
  EXPECT_EQ(misplaced, 0u) << "uploads outside the cycling window";

  // The same pictures, but for the stars, in the first and a late sequence.
  ASSERT_EQ(early.size(), std::size(counts));
  ASSERT_EQ(log.kept.size(), std::size(counts));
  for (size_t i = 0; i < std::size(counts); ++i) {
    EXPECT_TRUE(early[i] == without_stars(log.kept[i].pixels))
        << "count " << counts[i] << " differs in sequence " << whole;
  }

  // The palette: the logo's entries shifted by 97 for each whole sequence
  // (and by the rotations of the last one so far), all others as built in;
  // the DAC holds the same.
  for (uint32_t k = 0; k < 256; ++k) {
    const uint32_t from = k < 128 || k == 255 ? k : 128 + (k - 128 + rotations) % 127;
    EXPECT_EQ(0, std::memcmp(palette + 3 * k, loaded.data() + 3 * from, 3)) << "entry " << k;
  }
  EXPECT_EQ(0, std::memcmp(log.dac.data(), palette, sizeof palette));
}

}  // namespace
