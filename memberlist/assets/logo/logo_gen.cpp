// Build-time tool: reads the logo description and writes the C++ source of
// logo_picture, the 320x200 picture holding the logo once per zoom band.
//   logo_gen <description> <output.cpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int width = 320;
constexpr int height = 200;
constexpr int samples = 8;           // per pixel side, for coverage
constexpr double design_height = 100.0;

struct point {
  double x;
  double y;
};

// A corner as written: each coordinate counts from the left / top edge of
// the letter, or from its right / bottom edge when marked so.
struct corner {
  double x;
  double y;
  bool from_right;
  bool from_bottom;
};

struct letter {
  std::string name;
  int first_entry;
  int last_entry;
  double width;
  std::vector<std::vector<corner>> outlines;
};

struct band {
  int first_row;
  int rows;
};

struct description {
  double aspect = 1.0;
  double gap = 0.0;
  double shade_down = 1.0;
  double shade_right = 0.0;
  double bevel_width = 0.0;
  int bevel_step = 0;
  std::vector<band> bands;
  std::vector<letter> letters;
};

// A letter placed in one band: its outlines in pixel coordinates.
struct placed {
  std::vector<std::vector<point>> outlines;
  int left;
  int right;  // one past the last column
  int top;
  int bottom;  // one past the last row
};

[[noreturn]] void fail(const std::string& where, const std::string& why) {
  std::fprintf(stderr, "logo_gen: %s: %s\n", where.c_str(), why.c_str());
  std::exit(1);
}

// "x,y", where x may end in 'r' (from the right edge) and y in 'b' (from
// the bottom edge).
bool read_corner(const std::string& text, corner& c) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  auto number = [](std::string part, char mark, double& value, bool& marked) {
    marked = !part.empty() && part.back() == mark;
    if (marked) part.pop_back();
    if (part.empty()) return false;
    size_t used = 0;
    try {
      value = std::stod(part, &used);
    } catch (const std::exception&) {
      return false;
    }
    return used == part.size() && value >= 0;
  };
  return number(text.substr(0, comma), 'r', c.x, c.from_right) &&
         number(text.substr(comma + 1), 'b', c.y, c.from_bottom);
}

description read_description(const char* path) {
  std::ifstream in(path);
  if (!in) fail(path, "cannot open");
  description d;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = std::string(path) + ":" + std::to_string(number);
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    bool ok = true;
    if (key == "aspect") {
      ok = static_cast<bool>(words >> d.aspect) && d.aspect > 0;
    } else if (key == "gap") {
      ok = static_cast<bool>(words >> d.gap) && d.gap >= 0;
    } else if (key == "shade") {
      ok = static_cast<bool>(words >> d.shade_down >> d.shade_right) &&
           d.shade_down >= 0 && d.shade_right >= 0 && d.shade_down + d.shade_right > 0;
    } else if (key == "bevel") {
      ok = static_cast<bool>(words >> d.bevel_width >> d.bevel_step) && d.bevel_width >= 0;
    } else if (key == "band") {
      band b{};
      ok = static_cast<bool>(words >> b.first_row >> b.rows) && b.first_row >= 0 && b.rows > 0 &&
           b.first_row + b.rows <= height;
      d.bands.push_back(b);
    } else if (key == "letter") {
      letter l;
      ok = static_cast<bool>(words >> l.name >> l.first_entry >> l.last_entry >> l.width) &&
           l.first_entry >= 1 && l.first_entry <= l.last_entry && l.last_entry <= 255 && l.width > 0;
      d.letters.push_back(l);
    } else if (key == "outline") {
      if (d.letters.empty()) fail(where, "outline before any letter");
      std::vector<corner> outline;
      std::string pair;
      while (words >> pair) {
        corner c{};
        if (!read_corner(pair, c)) fail(where, "bad corner '" + pair + "'");
        outline.push_back(c);
      }
      ok = outline.size() >= 3;
      d.letters.back().outlines.push_back(outline);
    } else {
      fail(where, "unknown keyword '" + key + "'");
    }
    std::string rest;
    if (!ok || (key != "outline" && words >> rest)) fail(where, "bad '" + key + "' line");
  }
  if (d.bands.empty()) fail(path, "no bands");
  if (d.letters.empty()) fail(path, "no letters");
  for (const letter& l : d.letters)
    if (l.outlines.empty()) fail(path, "letter " + l.name + " has no outline");
  return d;
}

// Even-odd rule over all outlines of a letter.
bool inside(const std::vector<std::vector<point>>& outlines, double x, double y) {
  bool in = false;
  for (const auto& o : outlines) {
    for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++) {
      const point& a = o[i];
      const point& b = o[j];
      if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
  }
  return in;
}

// Places every letter of the logo in band b: scaled to the band's height,
// the whole row of letters centred on column 160, corners snapped to whole
// pixels so straight edges come out crisp at every size. Each corner snaps
// from the letter edge it is measured from, so two stems of one design
// width, one on each side, come out equally wide.
std::vector<placed> place(const description& d, const band& b) {
  const double scale_y = b.rows / design_height;
  const double scale_x = scale_y * d.aspect;
  std::vector<placed> result;
  double offset = 0;
  for (const letter& l : d.letters) {
    placed p{{}, 0, 0, b.first_row, b.first_row + b.rows};
    p.left = static_cast<int>(std::round(offset * scale_x));
    p.right = p.left + static_cast<int>(std::round(l.width * scale_x));
    result.push_back(p);
    offset += l.width + d.gap;
  }
  // Centre the snapped row of letters as a whole, so rounding cannot pile
  // up on one side.
  const int shift = (width - result.back().right) / 2;
  if (shift < 0) fail(d.letters.back().name, "logo wider than the picture");
  for (size_t i = 0; i < result.size(); ++i) {
    placed& p = result[i];
    p.left += shift;
    p.right += shift;
    for (const auto& o : d.letters[i].outlines) {
      std::vector<point> snapped;
      for (const corner& c : o) {
        const double x = std::round(c.x * scale_x);
        const double y = std::round(c.y * scale_y);
        snapped.push_back({c.from_right ? p.right - x : p.left + x, c.from_bottom ? p.bottom - y : p.top + y});
      }
      p.outlines.push_back(snapped);
    }
  }
  return result;
}

bool covered(const placed& p, int x, int y) {
  int count = 0;
  for (int i = 0; i < samples; ++i)
    for (int j = 0; j < samples; ++j)
      if (inside(p.outlines, x + (j + 0.5) / samples, y + (i + 0.5) / samples)) ++count;
  return 2 * count > samples * samples;
}

void draw_letter(const description& d, const letter& l, const placed& p, double scale_x,
                 double scale_y, std::vector<uint8_t>& picture) {
  std::vector<bool> mask(static_cast<size_t>((p.right - p.left) * (p.bottom - p.top)));
  int top = p.bottom, bottom = p.top, left = p.right, right = p.left;
  for (int y = p.top; y < p.bottom; ++y)
    for (int x = p.left; x < p.right; ++x)
      if (covered(p, x, y)) {
        mask[static_cast<size_t>((y - p.top) * (p.right - p.left) + (x - p.left))] = true;
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
  if (top >= bottom) fail(l.name, "letter vanishes at " + std::to_string(p.bottom - p.top) + " rows");
  auto filled = [&](int x, int y) {
    return x >= p.left && x < p.right && y >= p.top && y < p.bottom &&
           mask[static_cast<size_t>((y - p.top) * (p.right - p.left) + (x - p.left))];
  };

  // The bevel reaches at least one pixel, so even the smallest band keeps it.
  const int reach_x = std::max(1, static_cast<int>(std::lround(d.bevel_width * scale_x)));
  const int reach_y = std::max(1, static_cast<int>(std::lround(d.bevel_width * scale_y)));
  const int entries = l.last_entry - l.first_entry + 1;
  const double weights = d.shade_down + d.shade_right;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      if (!filled(x, y)) continue;
      const double down = (y + 0.5 - top) / (bottom - top);
      const double across = (x + 0.5 - left) / (right - left);
      const double t = (d.shade_down * down + d.shade_right * across) / weights;
      int index = l.first_entry + std::min(entries - 1, static_cast<int>(t * entries));
      if (d.bevel_step != 0) {
        const bool lit = !filled(x - reach_x, y) || !filled(x, y - reach_y);
        const bool shadowed = !filled(x + reach_x, y) || !filled(x, y + reach_y);
        if (lit && !shadowed) index -= d.bevel_step;
        if (shadowed && !lit) index += d.bevel_step;
      }
      index = std::clamp(index, l.first_entry, l.last_entry);
      picture[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(index);
    }
}

// Moves a drawn band sideways so its ink, not its letter boxes, stands
// centred: slanted edges leave the boxes' outer columns partly empty.
void centre_ink(const band& b, std::vector<uint8_t>& picture) {
  int left = width, right = -1;
  for (int y = b.first_row; y < b.first_row + b.rows; ++y)
    for (int x = 0; x < width; ++x)
      if (picture[static_cast<size_t>(y * width + x)] != 0) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  const int move = ((width - 1 - right) - left) / 2;
  if (right < 0 || move == 0) return;
  for (int y = b.first_row; y < b.first_row + b.rows; ++y) {
    uint8_t* row = &picture[static_cast<size_t>(y * width)];
    std::vector<uint8_t> copy(row, row + width);
    for (int x = 0; x < width; ++x) {
      const int from = x - move;
      row[x] = from >= 0 && from < width ? copy[static_cast<size_t>(from)] : 0;
    }
  }
}

void write_source(const char* path, const std::vector<uint8_t>& picture) {
  std::ofstream out(path);
  if (!out) fail(path, "cannot create");
  out << "// Generated from logo.txt by logo_gen; edit the description, not this file.\n"
         "#include \"intro.h\"\n\n"
         "const uint8_t logo_picture[FRAME_BYTES] = {\n";
  for (int y = 0; y < height; ++y) {
    out << "  // row " << y << "\n";
    for (int x = 0; x < width; ++x) {
      out << (x % 32 == 0 ? "  " : "") << static_cast<int>(picture[static_cast<size_t>(y * width + x)]) << ',';
      out << (x % 32 == 31 ? "\n" : "");
    }
  }
  out << "};\n";
  if (!out) fail(path, "write failed");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: logo_gen <description> <output.cpp>\n");
    return 2;
  }
  const description d = read_description(argv[1]);
  std::vector<uint8_t> picture(static_cast<size_t>(width * height), 0);
  for (const band& b : d.bands) {
    const double scale_y = b.rows / design_height;
    const std::vector<placed> letters = place(d, b);
    for (size_t i = 0; i < letters.size(); ++i)
      draw_letter(d, d.letters[i], letters[i], scale_y * d.aspect, scale_y, picture);
    centre_ink(b, picture);
  }
  write_source(argv[2], picture);
  return 0;
}
