// mkscreens: turns the .screen text sources into the constant screen image
// arrays. Run at build time:
//
//   mkscreens OUTPUT.cpp NAME=SOURCE.screen [NAME=SOURCE.screen ...]
//
// A source holds three sections, each opened by its keyword on a line of its
// own: "chars" (25 rows of 80 characters, UTF-8), "colours" (25 rows of 80
// colour codes) and "legend" (one "CODE = HH" line per colour code, HH the
// attribute in hex, and "blank = HH" for cells whose code is a space). Each
// grid row stands between two "|" so trailing blanks survive editors. Lines
// starting with "#" and empty lines are comments. On any fault the tool names
// the file and line, writes nothing and exits with status 1.
//
// An optional fourth section, "pixels FIRST-LAST", draws screen rows FIRST to
// LAST as a picture of square pixels: two text rows per screen row (the top
// and the bottom half of each cell), one colour letter per pixel (PIXEL_CODES
// below, a space for black). Each cell whose halves are not both black
// becomes a full, upper or lower half block in a legend attribute that shows
// that pair of colours; a pair no legend attribute shows is refused. Cells
// with both halves black keep what chars and colours give them, and those
// sections must leave every drawn cell blank. "pixels FIRST-LAST fine"
// takes two letters per column as well, the left and the right half of the
// cell: a cell's four pixels must be one colour or split top from bottom or
// left from right, the last drawn as a left or right half block.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cp437.h"

namespace {

constexpr size_t WIDTH = 80;
constexpr size_t DEPTH = 25;

// Bytes beyond printable ASCII that an image may hold: the bullet, the
// blocks, the three shades and the single/double line pieces the screens
// are drawn with.
constexpr unsigned char EXTRA_ALLOWED[] = {
    249, 223, 220, 219, 221, 222, 176, 177, 178, 179, 196, 218,
    191, 192, 217, 195, 180, 193, 197, 205, 209,
};

// The pixel colour letters, indexed by colour number: dark colours in lower
// case, their light counterparts in upper case where the letter allows.
constexpr char PIXEL_CODES[] = " bncrmogdBNCRMyw";
constexpr const char* COLOUR_NAMES[] = {"black",      "blue",        "green",     "cyan",
                                        "red",        "magenta",     "brown",     "light grey",
                                        "dark grey",  "light blue",  "light green", "light cyan",
                                        "light red",  "light magenta", "yellow",  "white"};
constexpr unsigned char FULL_BLOCK = 219, UPPER_HALF = 223, LOWER_HALF = 220, LEFT_HALF = 221, RIGHT_HALF = 222;

struct SOURCE_LINE {
  int NUMBER;
  std::string TEXT;
};

struct IMAGE {
  unsigned char CELLS[WIDTH * DEPTH * 2];
};

std::string FAULT;  // the first fault found, "file:line: message"

bool FAIL(const std::string& file, int line, const std::string& message) {
  if (FAULT.empty()) FAULT = file + ":" + std::to_string(line) + ": " + message;
  return false;
}

std::string HEX2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

std::string CODE_POINT_NAME(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

// Splits UTF-8 text into code points; false on a malformed sequence.
bool DECODE_UTF8(const std::string& text, std::vector<char32_t>& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0x80 && (lead & 0xE0) != 0xC0 && (lead & 0xF0) != 0xE0 && (lead & 0xF8) != 0xF0) return false;
    const size_t extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
    if (extra > 0 && i + extra >= text.size()) return false;
    char32_t cp = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return true;
}

bool ALLOWED_IN_IMAGE(int byte) {
  if (byte >= 0x20 && byte <= 0x7E) return true;
  for (unsigned char extra : EXTRA_ALLOWED)
    if (byte == extra) return true;
  return false;
}

// The "|...|" rows of one grid section, as code points between the bars.
// A section's rows between their bars: `expected` rows of WIDTH `units` each.
bool GRID_ROWS(const std::string& file, const std::string& section, const std::vector<SOURCE_LINE>& rows,
               std::vector<std::vector<char32_t>>& cells, size_t expected = DEPTH, const std::string& units = "cells",
               size_t width = WIDTH) {
  if (rows.size() != expected)
    return FAIL(file, rows.empty() ? 0 : rows.back().NUMBER,
                section + " has " + std::to_string(rows.size()) + " rows, expected " + std::to_string(expected));
  cells.clear();
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<char32_t> points;
    if (!DECODE_UTF8(rows[r].TEXT, points)) return FAIL(file, rows[r].NUMBER, "malformed UTF-8");
    if (points.size() < 2 || points.back() != U'|')
      return FAIL(file, rows[r].NUMBER, section + " row " + std::to_string(r + 1) + " must end with '|'");
    points.erase(points.begin());
    points.pop_back();
    if (points.size() != width)
      return FAIL(file, rows[r].NUMBER,
                  section + " row " + std::to_string(r + 1) + " has " + std::to_string(points.size()) +
                      " " + units + " between the bars, expected " + std::to_string(width));
    cells.push_back(points);
  }
  return true;
}

bool PARSE_HEX2(const std::string& text, unsigned& value) {
  if (text.size() != 2) return false;
  value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

bool IN_LEGEND(const int* legend, int value) {
  for (int slot = 0; slot < 129; ++slot)
    if (legend[slot] == value) return true;
  return false;
}

// A cell split in two: the half block FIRST_HALF in colour FIRST on a
// background of SECOND, else SECOND_HALF the other way round, whichever a
// legend attribute shows (a background must be one of the eight dark colours).
bool CELL_FOR_SPLIT(int first, int second, unsigned char first_half, unsigned char second_half, const int* legend,
                    unsigned char& byte, unsigned char& attr) {
  if (second < 8 && IN_LEGEND(legend, second << 4 | first)) {
    byte = first_half;
    attr = static_cast<unsigned char>(second << 4 | first);
    return true;
  }
  if (first < 8 && IN_LEGEND(legend, first << 4 | second)) {
    byte = second_half;
    attr = static_cast<unsigned char>(first << 4 | second);
    return true;
  }
  return false;
}

// The character and attribute showing colour TOP over colour BOTTOM in one
// of the legend's attributes: a full block for one colour, else an upper
// half in the top colour on the bottom one, else a lower half the other way
// round; false when the legend has no such attribute.
bool CELL_FOR_PAIR(int top, int bottom, const int* legend, unsigned char& byte, unsigned char& attr) {
  if (top == bottom) {
    // A full block shows its foreground alone: any background will do.
    for (int background = 0; background < 8; ++background)
      if (IN_LEGEND(legend, background << 4 | top)) {
        byte = FULL_BLOCK;
        attr = static_cast<unsigned char>(background << 4 | top);
        return true;
      }
    return false;
  }
  return CELL_FOR_SPLIT(top, bottom, UPPER_HALF, LOWER_HALF, legend, byte, attr);
}

// The same for colour LEFT beside colour RIGHT, as a left or a right half.
bool CELL_FOR_SIDES(int left, int right, const int* legend, unsigned char& byte, unsigned char& attr) {
  return CELL_FOR_SPLIT(left, right, LEFT_HALF, RIGHT_HALF, legend, byte, attr);
}

bool DRAW_PIXELS(const std::string& file, int header, int first, int last, bool fine,
                 const std::vector<SOURCE_LINE>& rows, const int* legend, IMAGE& image) {
  const size_t across = fine ? 2 : 1;
  const size_t expected = static_cast<size_t>(2 * (last - first + 1));
  if (rows.size() != expected)
    return FAIL(file, rows.empty() ? header : rows.back().NUMBER,
                "pixels has " + std::to_string(rows.size()) + " rows, expected " + std::to_string(expected) +
                    " (two for each screen row " + std::to_string(first) + "-" + std::to_string(last) + ")");
  std::vector<std::vector<char32_t>> codes;
  if (!GRID_ROWS(file, "pixels", rows, codes, expected, "pixels", WIDTH * across)) return false;
  std::vector<std::vector<int>> colours;
  for (size_t r = 0; r < codes.size(); ++r) {
    std::vector<int> row;
    for (size_t c = 0; c < WIDTH * across; ++c) {
      const char32_t code = codes[r][c];
      const char* found = code == 0 || code > 0x7E ? nullptr : std::strchr(PIXEL_CODES, static_cast<char>(code));
      if (found == nullptr)
        return FAIL(file, rows[r].NUMBER,
                    "column " + std::to_string(c + 1) + ": " +
                        (code > 0x7E ? CODE_POINT_NAME(code) : "'" + std::string(1, static_cast<char>(code)) + "'") +
                        " is not a pixel colour (one of \"" + PIXEL_CODES + "\")");
      row.push_back(static_cast<int>(found - PIXEL_CODES));
    }
    colours.push_back(row);
  }
  for (int screen_row = first; screen_row <= last; ++screen_row) {
    const size_t top_row = static_cast<size_t>(2 * (screen_row - first));
    for (size_t c = 0; c < WIDTH; ++c) {
      const size_t left = c * across, right = left + across - 1;
      const int top_left = colours[top_row][left], top_right = colours[top_row][right];
      const int bottom_left = colours[top_row + 1][left], bottom_right = colours[top_row + 1][right];
      if (top_left == 0 && top_right == 0 && bottom_left == 0 && bottom_right == 0) continue;
      const std::string where = "pixels row " + std::to_string(screen_row) + " column " + std::to_string(c + 1) + ": ";
      const int line = rows[top_row].NUMBER;
      unsigned char* cell = &image.CELLS[((static_cast<size_t>(screen_row) - 1) * WIDTH + c) * 2];
      if (cell[0] != ' ') return FAIL(file, line, where + "the chars section draws this cell too");
      unsigned char byte = 0, attr = 0;
      if (top_left == top_right && bottom_left == bottom_right) {
        if (!CELL_FOR_PAIR(top_left, bottom_left, legend, byte, attr))
          return FAIL(file, line,
                      where + COLOUR_NAMES[top_left] + " over " + COLOUR_NAMES[bottom_left] +
                          ": no legend attribute shows this pair");
      } else if (top_left == bottom_left && top_right == bottom_right) {
        if (!CELL_FOR_SIDES(top_left, top_right, legend, byte, attr))
          return FAIL(file, line,
                      where + COLOUR_NAMES[top_left] + " left of " + COLOUR_NAMES[top_right] +
                          ": no legend attribute shows this pair");
      } else {
        return FAIL(file, line, where + "the four pixels split neither top from bottom nor left from right");
      }
      cell[0] = byte;
      cell[1] = attr;
    }
  }
  return true;
}

bool READ_SOURCE(const std::string& file, IMAGE& image) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return FAIL(file, 0, "cannot be read");
  std::vector<SOURCE_LINE> chars_rows, colour_rows, legend_lines, pixel_rows;
  std::vector<SOURCE_LINE>* section = nullptr;
  std::string section_name;
  bool seen_chars = false, seen_colours = false, seen_legend = false, seen_pixels = false;
  int pixel_first = 0, pixel_last = 0, pixel_header = 0;
  bool pixel_fine = false;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    if (text == "chars" || text == "colours" || text == "legend") {
      bool& seen = text == "chars" ? seen_chars : text == "colours" ? seen_colours : seen_legend;
      if (seen) return FAIL(file, number, "second \"" + text + "\" section");
      seen = true;
      section_name = text;
      section = text == "chars" ? &chars_rows : text == "colours" ? &colour_rows : &legend_lines;
      continue;
    }
    if (text.rfind("pixels", 0) == 0 && (text.size() == 6 || text[6] == ' ')) {
      if (seen_pixels) return FAIL(file, number, "second \"pixels\" section");
      char tail = 0;
      char word[8] = "";
      const int read = std::sscanf(text.c_str(), "pixels %d-%d %7s%c", &pixel_first, &pixel_last, word, &tail);
      pixel_fine = read == 3 && std::strcmp(word, "fine") == 0;
      if ((read != 2 && !pixel_fine) || pixel_first < 1 || pixel_last < pixel_first ||
          pixel_last > static_cast<int>(DEPTH))
        return FAIL(file, number,
                    "the pixel section opens with \"pixels FIRST-LAST\" or \"pixels FIRST-LAST fine\", screen rows 1-25");
      seen_pixels = true;
      pixel_header = number;
      section_name = "pixels";
      section = &pixel_rows;
      continue;
    }
    if (section == nullptr) return FAIL(file, number, "text before the first section (chars, colours or legend)");
    if (section != &legend_lines && text[0] != '|')
      return FAIL(file, number, section_name + " rows must start with '|'");
    section->push_back({number, text});
  }
  if (!seen_chars || !seen_colours || !seen_legend)
    return FAIL(file, number, "needs the three sections chars, colours and legend");

  // Legend: code -> attribute; index 128 holds the blank attribute.
  int legend[129];
  for (int& entry : legend) entry = -1;
  for (const SOURCE_LINE& line : legend_lines) {
    std::istringstream words(line.TEXT);
    std::string code, equals, value_text;
    words >> code >> equals >> value_text;
    unsigned value = 0;
    if (equals != "=" || !PARSE_HEX2(value_text, value))
      return FAIL(file, line.NUMBER, "legend lines read \"CODE = HH\" (HH two hex digits)");
    int slot = code == "blank" ? 128 : code.size() == 1 && code[0] > ' ' && code[0] < 0x7F ? code[0] : -1;
    if (slot < 0) return FAIL(file, line.NUMBER, "colour code \"" + code + "\" must be one printable character or \"blank\"");
    if (legend[slot] >= 0) return FAIL(file, line.NUMBER, "colour code \"" + code + "\" defined twice");
    if (value & 0x80) return FAIL(file, line.NUMBER, "attribute " + HEX2(value) + " sets the blink bit; no image may");
    legend[slot] = static_cast<int>(value);
  }
  if (legend[128] < 0) return FAIL(file, legend_lines.empty() ? number : legend_lines.back().NUMBER, "legend has no \"blank = HH\" line");

  std::vector<std::vector<char32_t>> chars, colours;
  if (!GRID_ROWS(file, "chars", chars_rows, chars)) return false;
  if (!GRID_ROWS(file, "colours", colour_rows, colours)) return false;
  for (size_t r = 0; r < DEPTH; ++r) {
    for (size_t c = 0; c < WIDTH; ++c) {
      const std::string where = "column " + std::to_string(c + 1) + ": ";
      char32_t cp = chars[r][c];
      int byte = CP437_FROM_UNICODE(cp);
      if (byte < 0) return FAIL(file, chars_rows[r].NUMBER, where + CODE_POINT_NAME(cp) + " has no code page 437 form");
      if (!ALLOWED_IN_IMAGE(byte))
        return FAIL(file, chars_rows[r].NUMBER,
                    where + CODE_POINT_NAME(cp) + " (code page 437 byte " + std::to_string(byte) +
                        ") is not one of the characters a screen image may hold");
      char32_t code = colours[r][c];
      int attr = code == U' ' ? legend[128] : code < 0x7F ? legend[code] : -1;
      if (attr < 0)
        return FAIL(file, colour_rows[r].NUMBER,
                    where + "colour code " + (code < 0x7F ? "'" + std::string(1, static_cast<char>(code)) + "'" : CODE_POINT_NAME(code)) +
                        " is not in the legend");
      image.CELLS[(r * WIDTH + c) * 2] = static_cast<unsigned char>(byte);
      image.CELLS[(r * WIDTH + c) * 2 + 1] = static_cast<unsigned char>(attr);
    }
  }
  return !seen_pixels || DRAW_PIXELS(file, pixel_header, pixel_first, pixel_last, pixel_fine, pixel_rows, legend,
                                               image);
}

void WRITE_ARRAY(std::ostream& out, const std::string& name, const std::string& file, const IMAGE& image) {
  out << "\n// " << file << "\nconst unsigned char " << name << "[" << name << "_LENGTH] = {\n";
  for (size_t r = 0; r < DEPTH; ++r) {
    for (size_t half = 0; half < 2; ++half) {
      out << "   ";
      for (size_t c = half * WIDTH / 2; c < (half + 1) * WIDTH / 2; ++c)
        for (size_t b = 0; b < 2; ++b) out << " 0x" << HEX2(image.CELLS[(r * WIDTH + c) * 2 + b]) << ",";
      out << "\n";
    }
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mkscreens OUTPUT.cpp NAME=SOURCE.screen...\n");
    return 2;
  }
  const std::string output = argv[1];
  std::ostringstream generated;
  generated << "// Generated by mkscreens from the .screen sources; edit those, not this file.\n"
            << "#include \"screens.h\"\n";
  for (int i = 2; i < argc; ++i) {
    const std::string pair = argv[i];
    const size_t equals = pair.find('=');
    if (equals == std::string::npos || equals == 0) {
      std::fprintf(stderr, "mkscreens: \"%s\" is not NAME=SOURCE\n", pair.c_str());
      return 2;
    }
    const std::string name = pair.substr(0, equals), file = pair.substr(equals + 1);
    IMAGE image{};
    if (!READ_SOURCE(file, image)) {
      std::fprintf(stderr, "%s\n", FAULT.c_str());
      return 1;
    }
    const size_t slash = file.find_last_of('/');
    WRITE_ARRAY(generated, name, slash == std::string::npos ? file : file.substr(slash + 1), image);
  }
  // Written under a temporary name and renamed, so a failed run leaves no
  // half-written output behind for the build to pick up.
  const std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << generated.str();
    if (!out.flush()) {
      std::fprintf(stderr, "mkscreens: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "mkscreens: cannot rename %s to %s\n", temporary.c_str(), output.c_str());
    return 1;
  }
  return 0;
}
