// The window's side of a frame: the palette colours made from the DAC and
// the picture turned into 32-bit pixels, unscaled and scaled to the window as
// the SDL device does it for a whole repaint, beside a fill of the bytes
// written: the conversion reads little (64,000 indices) and writes much, so
// the floor is the write alone.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench.h"
#include "geometry.h"
#include "intro.h"
#include "refresh.h"
#include "scale.h"
#include "trials.h"

namespace {

constexpr int TRIALS = 100;
// The aim, against the fill of the same bytes.
constexpr double AIM = 3.0;

void row(const char* name, const paired_ns& r) {
  const double refresh_ns = 1e9 * REFRESH_PERIOD_NUM / REFRESH_PERIOD_DEN;
  std::printf("  %-34s %9.1f  %9.1f %6.2fx %-4s %8.2f%%\n", name, r.work / 1000, r.floor / 1000, r.work / r.floor,
              r.work <= AIM * r.floor ? "met" : "MISS", 100 * r.work / refresh_ns);
}

// The frame's 64,000 palette indices as 32-bit pixels, the palette stage of
// the scaler alone, beside a memset of the 256,000 bytes it writes.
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
  const auto fill = [&] {
    std::memset(copy.data(), 0x5A, 256000);
    touch(copy.data());
  };
  row("320x200 unscaled (64,000 lookups)", measure_pair([] {}, convert, fill, 40, TRIALS));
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
  const auto fill = [&] {
    std::memset(copy.data(), 0x5A, bytes);
    touch(copy.data());
  };
  row(name, measure_pair([] {}, convert, fill, batch, TRIALS));
}

}  // namespace

void conversion_figures(const uint8_t* frame) {
  std::printf("Palette conversion of one frame to 32-bit window pixels (palette_colours, then the palette\n");
  std::printf("stage alone, or scale_picture repainting the whole window), median us, beside a memset of the\n");
  std::printf("bytes it writes, measured alternately in the same run (aim %.0fx)\n", AIM);
  std::printf("  %-34s %9s  %9s %7s %-4s %9s\n", "pixels written", "convert", "memset", "ratio", "aim",
              "of a refresh");
  frame_row(frame);
  const picture_rect def = default_window(1280, 1024);
  char name[64];
  std::snprintf(name, sizeof name, "%dx%d (default on 1280x1024)", def.w, def.h);
  size_row("320x240 window (smallest)", 320, 240, frame);
  size_row("640x480 window", 640, 480, frame);
  size_row(name, def.w, def.h, frame);
  size_row("1920x1080 (full screen, bars)", 1920, 1080, frame);
  std::printf("\n");
}
