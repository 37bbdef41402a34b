// The window's side of a frame: the palette colours made from the DAC and
// the picture turned into the window's 32-bit pixels (scaled to the window
// on the way), as the SDL layer does it for a whole repaint, beside plain
// copies of the bytes involved.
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

void size_row(const char* name, int w, int h, const uint8_t* frame) {
  scale_plan plan;
  make_scale_plan(plan, w, h);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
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
  // A fixed floor: the frame's 64,000 pixels as 32 bits each, unscaled.
  const auto copy_frame = [&] {
    std::memcpy(copy.data(), pixels.data(), 256000);
    touch(copy.data());
  };
  const auto nothing = [] {};
  const paired_ns same = measure_pair(nothing, convert, copy_out, batch, TRIALS);
  const paired_ns fixed = bytes >= 256000 ? measure_pair(nothing, convert, copy_frame, batch, TRIALS) : paired_ns{0, 0};
  std::printf("  %-32s %9.1f  %9.1f %6.2fx %-4s  %9.1f %6.2fx\n", name, same.work / 1000, same.floor / 1000,
              same.work / same.floor, same.work <= 2 * same.floor ? "met" : "MISS", fixed.floor / 1000,
              fixed.floor > 0 ? fixed.work / fixed.floor : 0.0);
}

}  // namespace

void conversion_figures(const uint8_t* frame) {
  std::printf("Palette conversion of one frame to 32-bit window pixels (palette_colours + scale_picture,\n");
  std::printf("whole repaint), median us, beside memcpy of the bytes it writes (aim 2x) and of 256,000 bytes\n");
  std::printf("  %-32s %9s  %9s %7s %-4s  %9s %7s\n", "window (pixels written)", "convert", "memcpy", "ratio", "aim",
              "256000 B", "ratio");
  const picture_rect def = default_window(1280, 1024);
  char name[64];
  std::snprintf(name, sizeof name, "%dx%d (default on 1280x1024)", def.w, def.h);
  size_row("320x240 (smallest)", 320, 240, frame);
  size_row("640x480", 640, 480, frame);
  size_row(name, def.w, def.h, frame);
  std::printf("\n");
}
