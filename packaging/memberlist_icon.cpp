// memberlist_icon OUTDIR NAME SIZE...: draws the desktop icon of the intro
// from the logo picture built into it, in its own palette, as
// OUTDIR/SIZExSIZE/apps/NAME.png for each size. The largest band of the logo
// is cut into its letters, which are set in two lines on a rounded square of
// the intro's background colour, with the display's tall pixels kept. A light
// rim round the square keeps the dark tile apart from a dark panel.
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "intro.h"

namespace {

// A pixel's height over its width on the 4:3 display.
constexpr double pixel_aspect = (3.0 / SCREEN_H) / (4.0 / SCREEN_W);

struct rgba {
  double r, g, b, a;
};

rgba palette_colour(uint8_t index) {
  const uint8_t* level = palette + 3 * index;
  return {level[0] * 255.0 / 63.0, level[1] * 255.0 / 63.0, level[2] * 255.0 / 63.0, 255.0};
}

// One letter of the logo: columns [left, right) of the band.
struct letter {
  int left, right;
};

struct layout {
  int top, height;                        // the band's rows in the logo picture
  std::vector<std::vector<letter>> lines;  // letters line by line, each line as drawn in the band
  double width, depth;                    // of the whole, in display units (a pixel is 1 wide)
  double line_gap;
};

bool column_used(int top, int height, int x) {
  for (int y = top; y < top + height; ++y)
    if (logo_picture[y * SCREEN_W + x] != 0) return true;
  return false;
}

layout lay_out() {
  layout l{};
  l.top = band_table[1];
  l.height = band_table[2];
  std::vector<letter> letters;
  for (int x = 0; x < SCREEN_W; ++x) {
    if (!column_used(l.top, l.height, x)) continue;
    if (letters.empty() || letters.back().right != x)
      letters.push_back({x, x + 1});
    else
      letters.back().right = x + 1;
  }
  // Two lines when there are letters to share, the first the longer.
  const size_t first_line = letters.size() > 1 ? (letters.size() + 1) / 2 : letters.size();
  l.lines.emplace_back(letters.begin(), letters.begin() + static_cast<long>(first_line));
  if (first_line < letters.size()) l.lines.emplace_back(letters.begin() + static_cast<long>(first_line), letters.end());
  const double line_depth = l.height * pixel_aspect;
  l.line_gap = line_depth * 0.2;
  for (const auto& line : l.lines) l.width = std::max(l.width, static_cast<double>(line.back().right - line.front().left));
  l.depth = static_cast<double>(l.lines.size()) * line_depth + static_cast<double>(l.lines.size() - 1) * l.line_gap;
  return l;
}

// The logo's palette index at a point of the layout (display units), 0 off it.
uint8_t logo_at(const layout& l, double x, double y) {
  const double line_depth = l.height * pixel_aspect;
  const int line = static_cast<int>(std::floor(y / (line_depth + l.line_gap)));
  if (line < 0 || line >= static_cast<int>(l.lines.size())) return 0;
  const int row = static_cast<int>(std::floor((y - line * (line_depth + l.line_gap)) / pixel_aspect));
  if (row < 0 || row >= l.height) return 0;
  const auto& letters = l.lines[static_cast<size_t>(line)];
  const double line_width = letters.back().right - letters.front().left;
  const int column = letters.front().left + static_cast<int>(std::floor(x - (l.width - line_width) / 2));
  for (const letter& t : letters)
    if (column >= t.left && column < t.right) return logo_picture[(l.top + row) * SCREEN_W + column];
  return 0;
}

// Inside the rounded square of side `size`, corner radius `radius`.
bool inside_square(double x, double y, double size, double radius) {
  const double cx = std::clamp(x, radius, size - radius);
  const double cy = std::clamp(y, radius, size - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius && x >= 0 && y >= 0 && x <= size && y <= size;
}

// The rim's colour and its width at a size: at least a pixel.
constexpr rgba rim_colour{224, 224, 224, 255};
double rim_width(int size) { return std::max(1.0, size / 24.0); }

std::vector<uint8_t> draw(const layout& l, int size) {
  const double margin = size * 0.1;
  const double scale = std::min((size - 2 * margin) / l.width, (size - 2 * margin) / l.depth);
  const double left = (size - l.width * scale) / 2;
  const double top = (size - l.depth * scale) / 2;
  const double radius = size * 0.16;
  const rgba background = palette_colour(0);
  const double rim = rim_width(size);
  constexpr int samples = 8;  // per side of a pixel
  std::vector<uint8_t> image(static_cast<size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      rgba sum{0, 0, 0, 0};
      for (int sy = 0; sy < samples; ++sy)
        for (int sx = 0; sx < samples; ++sx) {
          const double x = px + (sx + 0.5) / samples;
          const double y = py + (sy + 0.5) / samples;
          if (!inside_square(x, y, size, radius)) continue;
          const bool on_rim = !inside_square(x - rim, y - rim, size - 2 * rim, radius - rim);
          const uint8_t index = on_rim ? 0 : logo_at(l, (x - left) / scale, (y - top) / scale);
          const rgba c = on_rim ? rim_colour : index != 0 ? palette_colour(index) : background;
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
        }
      uint8_t* out = &image[(static_cast<size_t>(py) * size + px) * 4];
      // Colour averaged over the covered samples, coverage as alpha.
      const double covered = sum.a / 255.0;
      if (covered > 0) {
        out[0] = static_cast<uint8_t>(std::lround(sum.r / covered));
        out[1] = static_cast<uint8_t>(std::lround(sum.g / covered));
        out[2] = static_cast<uint8_t>(std::lround(sum.b / covered));
      }
      out[3] = static_cast<uint8_t>(std::lround(sum.a / (samples * samples)));
    }
  return image;
}

bool make_dirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool write_png(const std::string& path, const std::vector<uint8_t>& image, int size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png != nullptr && info != nullptr;
  if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
  if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &image[static_cast<size_t>(y) * size * 4]);
    png_write_end(png, info);
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: memberlist_icon OUTDIR NAME SIZE...\n");
    return 2;
  }
  const layout l = lay_out();
  if (l.lines.empty() || l.lines.front().empty()) {
    std::fprintf(stderr, "memberlist_icon: the logo's first band is empty\n");
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "memberlist_icon: no icon of size %s\n", argv[i]);
      return 2;
    }
    const std::string dir = std::string(argv[1]) + "/" + argv[i] + "x" + argv[i] + "/apps";
    const std::string path = dir + "/" + argv[2] + ".png";
    if (!make_dirs(dir) || !write_png(path, draw(l, size), size)) {
      std::fprintf(stderr, "memberlist_icon: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
