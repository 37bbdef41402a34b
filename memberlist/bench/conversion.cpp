// The window's side of a frame: the palette colours made from the DAC and
// the picture turned into 32-bit pixels, unscaled and scaled to the window as
// the SDL layer does it for a whole repaint, beside plain copies of the bytes
// written.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench.h"
#include "geometry.h"
#include "intro.h"
#include "scale.h"
#include "trials.h"

namespace {

constexpr int TRIALS = 100;

// The frame's 64,000 palette indices as 32-bit pixels, the palette stage of
// the scaler alone, beside a memcpy of the 256,000 bytes it writes.
void frame_row(const uint8_t* frame) {
  std::vector<uint32_t> pixels(FRAME_BYTES);
  std::vector<uint32_t> copy(FRAME_BYTES);
  uint32_t colours[256];
  const auto convert = [&] {
    palette_colours(palette, 16, 8, 0, colours);
    for (int y = 0; y < PICTURE_H; ++y) {
      palette_row(frame + y * PICTURE_W, colours, PICTURE_W, pixels.data() + y * PICTURE_W);
    }
    touch(pixels.data());
  };
  const auto copy_out = [&] {
    std::memcpy(copy.data(), pixels.data(), 256000);
    touch(copy.data());
  };
  const paired_ns r = measure_pair([] {}, convert, copy_out, 40, TRIALS);
  std::printf("  %-32s %9.1f  %9.1f %6.2fx %-4s\n", "320x200 unscaled (64,000 lookups)", r.work / 1000,
              r.floor / 1000, r.work / r.floor, r.work <= 2 * r.floor ? "met" : "MISS");
}

void size_row(const char* name, int w, int h, const uint8_t* frame) {
  scale_plan plan;
  make_scale_plan(plan, w, h);
  std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
  std::vector<uint32_t> copy(pixels.size());
  uint32_t colours[256];
  std::vector<picture_rect> written;
  const size_t bytes = pixels.size() * sizeof(uint32_t);
  const int batch = bytes > 1000000 ? 4 : 40;
  const auto convert = [&] {
    palette_colours(palette, 16, 8, 0, colours);
    scale_picture(plan, frame, colours, nullptr, pixels.data(), w, written);
    touch(pixels.data());
  };
  const auto copy_out = [&] {
    std::memcpy(copy.data(), pixels.data(), bytes);
    touch(copy.data());
  };
  const paired_ns r = measure_pair([] {}, convert, copy_out, batch, TRIALS);
  std::printf("  %-32s %9.1f  %9.1f %6.2fx %-4s\n", name, r.work / 1000, r.floor / 1000, r.work / r.floor,
              r.work <= 2 * r.floor ? "met" : "MISS");
}

}  // namespace

void conversion_figures(const uint8_t* frame) {
  std::printf("Palette conversion of one frame to 32-bit window pixels (palette_colours, then the palette\n");
  std::printf("stage alone, or scale_picture repainting the whole window), median us, beside a memcpy of the\n");
  std::printf("bytes it writes (aim 2x)\n");
  std::printf("  %-32s %9s  %9s %7s %-4s\n", "pixels written", "convert", "memcpy", "ratio", "aim");
  frame_row(frame);
  const picture_rect def = default_window(1280, 1024);
  char name[64];
  std::snprintf(name, sizeof name, "%dx%d (default on 1280x1024)", def.w, def.h);
  size_row("320x240 window (smallest)", 320, 240, frame);
  size_row("640x480 window", 640, 480, frame);
  size_row(name, def.w, def.h, frame);
  std::printf("\n");
}
