// Build-time tool: reads the logo source (the letters' colour waves, the
// entry each tone of a letter takes, and one pixel drawing of the logo per
// zoom band, each pixel a tone) and writes the C++ source of
// logo_picture, the 320x200 picture holding every band, and of band_table,
// the bands' rows as the zoom reads them.
//   logo_gen <source> <output.cpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a text description into C++ array source in three stages that run strictly in order.
// read_source checks the whole text first, then draw_band paints the bands one after another into
// a shared one-byte-per-pixel buffer, and write_source prints that buffer and the band rows. The
// drawing stage leans on what the reading stage has proved, such as equal row widths and bands
// that fit the picture. Any error ends the program through fail, so the output is opened only once
// every band has been drawn.
constexpr int width = 320;
constexpr int height = 200;
constexpr int band_count = 6;  // the zoom's band table holds six bands
constexpr char background = '.';
constexpr int tone_count = 16;  // a drawing's tones are 0 to 9 and A to F, hex digits

struct letter {
  std::string name;
  int first_entry;
  int last_entry;
  std::vector<int> tones;  // the entry of each tone, tone 0 first
};

// After read_source returns, drawing holds exactly rows strings of equal width. source_line is
// kept so that draw_band can still point at the band's line in its errors.
struct band {
  int first_row;
  int rows;
  int source_line;
  std::vector<std::string> drawing;
};

struct source {
  std::vector<letter> letters;
  std::vector<band> bands;
};

// Callers go on as if the failed check had held, so this must not return. The exit status is 1;
// wrong usage gives 2 in main.
[[noreturn]] void fail(const std::string& where, const std::string& why) {
  std::fprintf(stderr, "logo_gen: %s: %s\n", where.c_str(), why.c_str());
  std::exit(1);
}

// 'C' gives 12. Lower-case letters and the background character give -1, so callers that accept
// the background test for it separately or skip negative tones.
int tone_of(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c < 'A' + tone_count - 10) return c - 'A' + 10;
  return -1;
}

// Builds the source line by line. Drawing rows belong to the latest band and a tones line to the
// latest letter, so the order of lines carries meaning.
source read_source(const char* path) {
  std::ifstream in(path);
  if (!in) fail(path, "cannot open");
  source s;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = std::string(path) + ":" + std::to_string(number);
    if (!line.empty() && line[0] == '|') {
      // Rows are refused before the first band and once the latest one is full, so a drawing can
      // be too short but never too long.
      if (s.bands.empty() || static_cast<int>(s.bands.back().drawing.size()) == s.bands.back().rows)
        fail(where, "drawing row outside a band");
      // A lone bar is both first and last character, hence the length test.
      if (line.size() < 2 || line.back() != '|') fail(where, "a drawing row stands between two bars");
      const std::string row = line.substr(1, line.size() - 2);
      if (row.size() > static_cast<size_t>(width)) fail(where, "drawing wider than the picture");
      for (char c : row)
        if (c != background && tone_of(c) < 0) fail(where, std::string("bad drawing character '") + c + "'");
      band& b = s.bands.back();
      if (!b.drawing.empty() && row.size() != b.drawing[0].size()) fail(where, "drawing rows of unequal width");
      b.drawing.push_back(row);
      continue;
    }
    // Comments are whole lines.
    std::istringstream words(line);
    std::string key;
    // Blank and comment lines leave before the completeness check below, so they may stand between
    // the rows of a drawing.
    if (!(words >> key) || key[0] == '#') continue;
    if (!s.bands.empty() && static_cast<int>(s.bands.back().drawing.size()) != s.bands.back().rows)
      fail(where, "band at row " + std::to_string(s.bands.back().first_row) + " needs " +
                      std::to_string(s.bands.back().rows) + " drawing rows");
    bool ok = true;
    if (key == "letter") {
      letter l;
      // Entry 0 is kept out of the letters because it fills the picture wherever nothing is drawn;
      // 255 is the most a picture byte holds.
      ok = static_cast<bool>(words >> l.name >> l.first_entry >> l.last_entry) && l.first_entry >= 1 &&
           l.first_entry <= l.last_entry && l.last_entry <= 255;
      s.letters.push_back(l);
    } else if (key == "tones") {
      if (s.letters.empty()) fail(where, "tones before any letter");
      letter& l = s.letters.back();
      if (!l.tones.empty()) fail(where, "second tones line for letter " + l.name);
      // The loop stops at the end of the line or at a word such as "red" that is no number; eof()
      // below tells the two apart.
      for (int entry; words >> entry;) {
        if (entry < l.first_entry || entry > l.last_entry) fail(where, "tone outside the wave of letter " + l.name);
        l.tones.push_back(entry);
      }
      ok = words.eof() && !l.tones.empty() && static_cast<int>(l.tones.size()) <= tone_count;
    } else if (key == "band") {
      band b{};
      ok = static_cast<bool>(words >> b.first_row >> b.rows) && b.first_row >= 0 && b.rows > 0 &&
           b.first_row + b.rows <= height;
      // Bands must come from top to bottom. After a band at row 0 with 60 rows, the next may start
      // at row 60 but not at 59.
      if (ok && !s.bands.empty() && b.first_row < s.bands.back().first_row + s.bands.back().rows)
        fail(where, "band overlaps the one above");
      b.source_line = number;
      s.bands.push_back(b);
    } else {
      fail(where, "unknown keyword '" + key + "'");
    }
    // Catches surplus words after letter and band. The tones loop leaves the stream failed, so
    // there ok alone decides.
    std::string rest;
    if (!ok || words >> rest) fail(where, "bad '" + key + "' line");
  }
  // The check in the loop runs only when another keyword follows, so the last band needs its own.
  if (!s.bands.empty() && static_cast<int>(s.bands.back().drawing.size()) != s.bands.back().rows)
    fail(path, "band at row " + std::to_string(s.bands.back().first_row) + " needs " +
                   std::to_string(s.bands.back().rows) + " drawing rows");
  if (s.letters.empty()) fail(path, "no letters");
  if (static_cast<int>(s.bands.size()) != band_count)
    fail(path, std::to_string(s.bands.size()) + " bands, the zoom needs " + std::to_string(band_count));
  for (const letter& l : s.letters)
    if (l.tones.empty()) fail(path, "letter " + l.name + " has no tones");
  return s;
}

struct span {
  int left;
  int right;  // one past the last column
};

// The letters of a drawing: runs of inked columns between empty ones.
std::vector<span> letter_spans(const band& b) {
  std::vector<span> spans;
  const int columns = static_cast<int>(b.drawing[0].size());
  for (int x = 0; x < columns; ++x) {
    bool inked = false;
    // Indexing every row by x relies on all rows being as wide as the first, which read_source
    // enforces.
    for (const std::string& row : b.drawing) inked = inked || row[static_cast<size_t>(x)] != background;
    if (!inked) continue;
    // A span ending at x means the previous column was inked too, so it grows. Inked columns 2, 3,
    // 4, 7 and 8 give {2, 5} and {7, 9}.
    if (spans.empty() || spans.back().right != x)
      spans.push_back({x, x + 1});
    else
      spans.back().right = x + 1;
  }
  return spans;
}

// Draws band b with its ink centred on the middle column, each pixel the
// entry its letter gives its tone.
void draw_band(const source& s, const band& b, const std::string& path, std::vector<uint8_t>& picture) {
  const std::string where = path + ":" + std::to_string(b.source_line);
  const std::vector<span> spans = letter_spans(b);
  // Spans pair with letters from left to right in source order. As read_source demands at least
  // one letter, passing this also means front() and back() below exist.
  if (spans.size() != s.letters.size())
    fail(where, std::to_string(spans.size()) + " letters drawn, " + std::to_string(s.letters.size()) +
                    " expected (letters stand apart by an empty column)");
  const int ink = spans.back().right - spans.front().left;
  if (ink > width) fail(where, "logo wider than the picture");
  // Ink in columns 5 to 104 is 100 wide, so shift is 110 - 5 = 105 and it lands in columns 110 to
  // 209. With an odd remainder the spare column falls on the right.
  const int shift = (width - ink) / 2 - spans.front().left;
  for (size_t i = 0; i < spans.size(); ++i) {
    const letter& l = s.letters[i];
    for (int y = 0; y < b.rows; ++y)
      for (int x = spans[i].left; x < spans[i].right; ++x) {
        const int tone = tone_of(b.drawing[static_cast<size_t>(y)][static_cast<size_t>(x)]);
        // Background inside a letter's span keeps the buffer's 0.
        if (tone < 0) continue;
        if (tone >= static_cast<int>(l.tones.size()))
          fail(where, "letter " + l.name + " has no entry for tone " + std::to_string(tone));
        const int entry = l.tones[static_cast<size_t>(tone)];
        picture[static_cast<size_t>((b.first_row + y) * width + x + shift)] = static_cast<uint8_t>(entry);
      }
  }
}

void write_source(const char* path, const source& s, const std::vector<uint8_t>& picture) {
  std::ofstream out(path);
  if (!out) fail(path, "cannot create");
  out << "// Generated from logo.txt by logo_gen; edit the drawings, not this file.\n"
         "#include \"intro.h\"\n\n"
         "// Band count, then first picture row and height of bands 1 (largest) to "
      << s.bands.size()
      << ".\n"
         "const uint16_t band_table[13] = {"
      << s.bands.size();
  // Two numbers per band after the count: six bands fill 1 + 6 * 2 = 13 elements, matching the
  // array size written above.
  for (const band& b : s.bands) out << ", " << b.first_row << ", " << b.rows;
  out << "};\n\n"
         "const uint8_t logo_picture[FRAME_BYTES] = {\n";
  for (int y = 0; y < height; ++y) {
    out << "  // row " << y << "\n";
    for (int x = 0; x < width; ++x) {
      // The cast makes the stream print a number; a uint8_t would go out as a character. Each
      // picture row becomes ten lines of 32 values.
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
    std::fprintf(stderr, "usage: logo_gen <source> <output.cpp>\n");
    return 2;
  }
  const source s = read_source(argv[1]);
  std::vector<uint8_t> picture(static_cast<size_t>(width * height), 0);
  for (const band& b : s.bands) draw_band(s, b, argv[1], picture);
  write_source(argv[2], s, picture);
  return 0;
}
