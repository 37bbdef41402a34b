// The intro's icon as the build draws it: at every size a square of the
// intro's background with see-through rounded corners and a light rim, and
// the logo's letters on it in the logo's own colours.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "intro.h"

namespace {

struct picture {
  bool ok = false;
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(unsigned x, unsigned y) const { return &rgba[(y * width + x) * 4]; }
};

picture read_icon(const std::string& path) {
  picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return p;
  image.format = PNG_FORMAT_RGBA;
  p.rgba.resize(PNG_IMAGE_SIZE(image));
  p.width = image.width;
  p.height = image.height;
  p.ok = png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr) != 0;
  return p;
}

std::tuple<int, int, int> colour_of(int index) {
  const auto level = [](uint8_t v) { return static_cast<int>(v * 255.0 / 63.0 + 0.5); };
  return {level(palette[3 * index]), level(palette[3 * index + 1]), level(palette[3 * index + 2])};
}

}  // namespace

TEST(IntroIcon, LogoLettersOnTheBackgroundAtEverySize) {
  std::set<std::tuple<int, int, int>> logo_colours;
  for (int i = 128; i <= 254; ++i)
    if (colour_of(i) != colour_of(0)) logo_colours.insert(colour_of(i));
  for (const unsigned size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
    SCOPED_TRACE(size);
    const std::string s = std::to_string(size);
    const picture p = read_icon(std::string(ICON_DIR) + "/" + s + "x" + s + "/apps/" + ICON_NAME + ".png");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, size);
    EXPECT_EQ(p.height, size);
    // Corners see-through; the middle of each edge a solid light rim that
    // stands out from a dark panel, the solid background just inside it.
    // The smallest sizes have corners of a pixel or two, partly covered.
    const bool small = size < 32;
    for (const auto& [x, y] : {std::pair{0u, 0u}, {size - 1, 0u}, {0u, size - 1}, {size - 1, size - 1}})
      EXPECT_LE(p.at(x, y)[3], small ? 32 : 0) << x << "," << y;
    const auto [br, bg, bb] = colour_of(0);
    const unsigned in = size / 24 + 1;  // the first pixel past the rim
    for (const auto& [x, y] : {std::pair{size / 2, 0u}, {0u, size / 2}, {size / 2, size - 1}, {size - 1, size / 2}}) {
      const uint8_t* c = p.at(x, y);
      EXPECT_TRUE(c[3] == 255 && c[0] >= 192 && c[1] >= 192 && c[2] >= 192)
          << "rim at " << x << "," << y << " is " << int{c[0]} << "," << int{c[1]} << "," << int{c[2]} << " alpha "
          << int{c[3]};
    }
    // Past the rim the background, where the letters leave a margin.
    for (const auto& [x, y] : {std::pair{size / 2, in}, {in, size / 2}, {size / 2, size - 1 - in}}) {
      if (small) break;
      const uint8_t* c = p.at(x, y);
      EXPECT_EQ(std::make_tuple(int{c[0]}, int{c[1]}, int{c[2]}, int{c[3]}), std::make_tuple(br, bg, bb, 255))
          << "inside the rim at " << x << "," << y;
    }
    // A good part of it is drawn on the background, much of it in the logo's
    // own colours (the rest is their blend at the letters' edges).
    unsigned drawn = 0, logo_pixels = 0;
    std::set<std::tuple<int, int, int>> seen;
    for (unsigned y = in; y < size - in; ++y)
      for (unsigned x = in; x < size - in; ++x) {
        const uint8_t* c = p.at(x, y);
        const std::tuple<int, int, int> rgb{c[0], c[1], c[2]};
        if (c[3] != 255) continue;
        if (std::abs(c[0] - br) + std::abs(c[1] - bg) + std::abs(c[2] - bb) > 48) ++drawn;
        if (logo_colours.count(rgb) != 0) {
          ++logo_pixels;
          seen.insert(rgb);
        }
      }
    EXPECT_GT(drawn, size * size / 5);
    EXPECT_GT(logo_pixels, drawn / 50);
    EXPECT_GE(seen.size(), small ? 4u : 16u);
  }
}
