// The cost of one whole frame at three points of the timeline, beside the
// floor of the same frame: the block fill and block copies of its byte
// volumes, with nothing computed.
#include <cstdio>
#include <cstring>

#include "bench.h"
#include "capture.h"
#include "intro.h"
#include "trials.h"
#include "vga.h"
#include "vga_state.h"

namespace {

constexpr int BATCH = 200;
constexpr int TRIALS = 300;

uint8_t* frame_buffer = nullptr;
uint8_t* scroll_buffer = nullptr;
star stars[STAR_COUNT];

// The logo held at full size, as in counts 42-279.
uint16_t zoom = 1;
uint16_t band = 1;

// The scroller as it stands at count 400, restored before every batch so
// each one scrolls the same lines.
scroller_state scroller{};
scroller_state scroller_at_400{};
uint8_t scroll_at_400[FRAME_BYTES];

// A frame as the driver composes it at each point, up to the wait for the
// refresh (time the intro spends waiting is not its work).
void frame_stars() {
  std::memset(frame_buffer, 0, FRAME_BYTES);
  stars_step(stars, frame_buffer);
  show_frame(frame_buffer);
}

void frame_logo_cycling() {
  std::memset(frame_buffer, 0, FRAME_BYTES);
  logo_step(zoom, 0, band_table[0], band, frame_buffer);
  rotate_palette(128, 254, palette);
  set_palette(128, 254, palette);
  stars_step(stars, frame_buffer);
  show_frame(frame_buffer);
}

void frame_scroll() {
  std::memset(frame_buffer, 0, FRAME_BYTES);
  scroller_step(scroller, scroll_buffer, frame_buffer);
  stars_step(stars, frame_buffer);
  show_frame(frame_buffer);
}

// The floors: the same fills and copies, byte for byte, and nothing else.
uint8_t palette_copy[768];
uint8_t dac_copy[768];

void floor_stars() {
  std::memset(frame_buffer, 0, FRAME_BYTES);
  touch(frame_buffer);
  std::memcpy(video_memory(), frame_buffer, FRAME_BYTES);
  touch(video_memory());
}

void floor_logo_cycling() {
  const size_t band_bytes = static_cast<size_t>(band_table[2]) * SCREEN_W;
  const size_t top = static_cast<size_t>(100 - band_table[2] / 2);
  std::memset(frame_buffer, 0, FRAME_BYTES);
  touch(frame_buffer);
  std::memcpy(frame_buffer + top * SCREEN_W, logo_picture + band_table[1] * SCREEN_W, band_bytes);
  touch(frame_buffer);
  std::memmove(palette_copy + 3 * 128, palette_copy + 3 * 129, 3 * 126);  // the rotation's move
  touch(palette_copy);
  std::memcpy(dac_copy + 3 * 128, palette_copy + 3 * 128, 3 * 127);  // the upload's bytes
  touch(dac_copy);
  std::memcpy(video_memory(), frame_buffer, FRAME_BYTES);
  touch(video_memory());
}

void floor_scroll() {
  std::memset(frame_buffer, 0, FRAME_BYTES);
  touch(frame_buffer);
  std::memset(scroll_buffer + scroller.render_row * SCREEN_W, 0, SCREEN_W);  // the row rendered
  touch(scroll_buffer);
  std::memcpy(frame_buffer, scroll_buffer, FRAME_BYTES);  // the ring shown
  touch(frame_buffer);
  std::memcpy(video_memory(), frame_buffer, FRAME_BYTES);
  touch(video_memory());
}

void row(const char* point, const char* floor_is, const paired_ns& r) {
  std::printf("  %-30s %9.0f %9.0f %7.2fx  %-4s  %s\n", point, r.work, r.floor, r.work / r.floor,
              r.work <= 1.5 * r.floor ? "met" : "MISS", floor_is);
}

}  // namespace

void composition_figures() {
  capture_config nothing_kept;
  nothing_kept.history = false;
  capture_start(nothing_kept);
  set_video_mode(0x13);
  frame_buffer = static_cast<uint8_t*>(heap_alloc(FRAME_BYTES));
  scroll_buffer = static_cast<uint8_t*>(heap_alloc(FRAME_BYTES));
  set_palette(0, 255, palette);
  stars_init(stars);
  std::memcpy(palette_copy, palette, sizeof palette);

  // The stars run from count 1 as in the intro; the scroller from count 300.
  for (int i = 0; i < 20; ++i) frame_stars();
  uint16_t scrolling = 0;
  scroller.last_line = 48;
  scroller_start(scroller, scrolling, scroll_buffer);
  for (int i = 300; i < 400; ++i) frame_scroll();
  scroller_at_400 = scroller;
  std::memcpy(scroll_at_400, scroll_buffer, FRAME_BYTES);

  std::printf("Frame composition: one whole frame (clear, effects, copy to video memory), median ns\n");
  std::printf("per frame over %d batches of %d, beside its floor measured alternately in the same run (aim 1.5x)\n",
              TRIALS, BATCH);
  std::printf("  %-30s %9s %9s %8s  %-4s  %s\n", "point of the timeline", "frame", "floor", "ratio", "aim",
              "floor");
  const auto nothing = [] {};
  row("stars alone (count 20 on)", "memset 64000 + memcpy 64000",
      measure_pair(nothing, frame_stars, floor_stars, BATCH, TRIALS));
  row("logo held, cycling (42-279)", "memset 64000 + memcpy 18880 + 378 + 381 + 64000",
      measure_pair(nothing, frame_logo_cycling, floor_logo_cycling, BATCH, TRIALS));
  const auto rewind = [] {
    scroller = scroller_at_400;
    std::memcpy(scroll_buffer, scroll_at_400, FRAME_BYTES);
  };
  row("scroll (counts 400-599)", "memset 64000 + 320 + memcpy 64000 + 64000",
      measure_pair(rewind, frame_scroll, floor_scroll, BATCH, TRIALS));
  std::printf("\n");
}

const uint8_t* composed_frame() { return video_memory(); }
