// mkfont: the page's VGA text font as a BDF bitmap font, one 9x16 glyph for
// each code page 437 byte, under the Unicode character the painter sends for
// it (the same table the terminal output uses).
//
//   mkfont OUTPUT.bdf GLYPHS.txt FONT.psf...
//
// Each glyph is taken from the first console font (PSF1 with a Unicode table,
// uncompressed) that has the character, else from GLYPHS.txt, the few the
// console fonts lack. A byte found nowhere, or a glyph in GLYPHS.txt that a
// console font already has, stops the build. The ninth column is dark, except
// for C0h-DFh, whose eighth column is repeated there as the VGA does so line
// characters join.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cp437.h"

namespace {

constexpr int ROWS = 16;
constexpr int ASCENT = 12;  // the baseline lies under row 12

struct CONSOLEFONT {
  std::string NAME;
  std::vector<unsigned char> GLYPHS;  // ROWS bytes each
  std::vector<std::pair<char32_t, int>> MAP;  // character, glyph
};

[[noreturn]] void FAIL(const std::string& what) {
  std::fprintf(stderr, "mkfont: %s\n", what.c_str());
  std::exit(1);
}

std::vector<unsigned char> READ_ALL(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) FAIL(std::string("cannot read ") + name);
  std::vector<unsigned char> bytes;
  unsigned char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

// PSF1: 36h 04h, mode (bit 0: 512 glyphs, bit 1: a Unicode table), glyph height.
CONSOLEFONT READ_PSF(const char* name) {
  const std::vector<unsigned char> bytes = READ_ALL(name);
  if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04) FAIL(std::string(name) + " is not a PSF1 font");
  const int mode = bytes[2];
  if (bytes[3] != ROWS || (mode & 2) == 0) FAIL(std::string(name) + " is not 16 rows high with a Unicode table");
  const size_t count = (mode & 1) != 0 ? 512 : 256;
  const size_t table = 4 + count * ROWS;
  if (bytes.size() < table) FAIL(std::string(name) + " is cut short");
  CONSOLEFONT font;
  font.NAME = name;
  font.GLYPHS.assign(bytes.begin() + 4, bytes.begin() + static_cast<long>(table));
  // Per glyph: 16-bit characters up to FFFFh; after FFFEh come sequences, not used here.
  int glyph = 0;
  bool sequences = false;
  for (size_t at = table; at + 1 < bytes.size() && glyph < static_cast<int>(count); at += 2) {
    const unsigned value = bytes[at] | static_cast<unsigned>(bytes[at + 1]) << 8;
    if (value == 0xFFFF) {
      ++glyph;
      sequences = false;
    } else if (value == 0xFFFE) {
      sequences = true;
    } else if (!sequences) {
      font.MAP.emplace_back(static_cast<char32_t>(value), glyph);
    }
  }
  return font;
}

const unsigned char* FIND(const CONSOLEFONT& font, char32_t character) {
  for (const auto& [mapped, glyph] : font.MAP)
    if (mapped == character) return &font.GLYPHS[static_cast<size_t>(glyph) * ROWS];
  return nullptr;
}

// GLYPHS.txt: a hex byte alone on a line, then 16 rows of '#' and '.'.
struct OWNGLYPH {
  int CODE;
  unsigned char ROW[ROWS];
};

std::vector<OWNGLYPH> READ_OWN(const char* name) {
  const std::vector<unsigned char> bytes = READ_ALL(name);
  std::vector<std::string> lines(1);
  for (unsigned char c : bytes) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += static_cast<char>(c);
  }
  std::vector<OWNGLYPH> glyphs;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#') continue;
    char* end = nullptr;
    const long code = std::strtol(line.c_str(), &end, 16);
    if (*end != '\0' || code < 1 || code > 255 || i + ROWS >= lines.size())
      FAIL(std::string(name) + ":" + std::to_string(i + 1) + ": a byte in hex and 16 rows were expected");
    OWNGLYPH glyph{static_cast<int>(code), {}};
    for (int row = 0; row < ROWS; ++row) {
      const std::string& pixels = lines[i + 1 + static_cast<size_t>(row)];
      if (pixels.size() != 8 || pixels.find_first_not_of("#.") != std::string::npos)
        FAIL(std::string(name) + ":" + std::to_string(i + 2 + static_cast<size_t>(row)) + ": 8 pixels of '#' and '.' were expected");
      for (int x = 0; x < 8; ++x)
        if (pixels[static_cast<size_t>(x)] == '#') glyph.ROW[row] = static_cast<unsigned char>(glyph.ROW[row] | 0x80 >> x);
    }
    glyphs.push_back(glyph);
    i += ROWS;
  }
  return glyphs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) FAIL("usage: mkfont OUTPUT.bdf GLYPHS.txt FONT.psf...");
  const std::vector<OWNGLYPH> own = READ_OWN(argv[2]);
  std::vector<CONSOLEFONT> fonts;
  for (int i = 3; i < argc; ++i) fonts.push_back(READ_PSF(argv[i]));

  std::string glyphs;
  int count = 0;
  // Byte 0 shows as the same blank as 20h; one glyph serves both.
  for (int code = 1; code < 256; ++code) {
    const char32_t character = CP437_UNICODE[code];
    const unsigned char* rows = nullptr;
    for (const CONSOLEFONT& font : fonts)
      if ((rows = FIND(font, character)) != nullptr) break;
    bool drawn_here = false;
    for (const OWNGLYPH& glyph : own) {
      if (glyph.CODE != code) continue;
      if (drawn_here) FAIL(std::string(argv[2]) + ": two glyphs for byte " + std::to_string(code));
      if (rows != nullptr) FAIL(std::string(argv[2]) + ": a console font already has the glyph for byte " + std::to_string(code));
      rows = glyph.ROW;
      drawn_here = true;
    }
    if (rows == nullptr) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", code);
      FAIL(std::string("no glyph for byte ") + hex + " in the console fonts or " + argv[2]);
    }
    char head[160];
    std::snprintf(head, sizeof head, "STARTCHAR uni%04X\nENCODING %u\nSWIDTH 540 0\nDWIDTH 9 0\nBBX 9 16 0 %d\nBITMAP\n",
                  static_cast<unsigned>(character), static_cast<unsigned>(character), ASCENT - ROWS);
    glyphs += head;
    const bool line_character = code >= 0xC0 && code <= 0xDF;
    for (int row = 0; row < ROWS; ++row) {
      unsigned bits = static_cast<unsigned>(rows[row]) << 8;
      if (line_character && (rows[row] & 1) != 0) bits |= 0x80;
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X\n", bits);
      glyphs += hex;
    }
    glyphs += "ENDCHAR\n";
    ++count;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) FAIL(std::string("cannot write ") + argv[1]);
  std::fprintf(out,
               "STARTFONT 2.1\n"
               "FONT -appgen-vga-medium-r-normal--16-160-75-75-c-90-iso10646-1\n"
               "SIZE 16 75 75\n"
               "FONTBOUNDINGBOX 9 16 0 %d\n"
               "STARTPROPERTIES 19\n"
               "FOUNDRY \"appgen\"\nFAMILY_NAME \"vga\"\nWEIGHT_NAME \"medium\"\nSLANT \"r\"\n"
               "SETWIDTH_NAME \"normal\"\nADD_STYLE_NAME \"\"\nPIXEL_SIZE 16\nPOINT_SIZE 160\n"
               "RESOLUTION_X 75\nRESOLUTION_Y 75\nSPACING \"C\"\nAVERAGE_WIDTH 90\n"
               "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nFONT_ASCENT %d\nFONT_DESCENT %d\n"
               "DEFAULT_CHAR 32\nCOPYRIGHT \"glyphs from the Linux console fonts\"\nFONT_NAME \"appgen VGA\"\n"
               "ENDPROPERTIES\nCHARS %d\n%sENDFONT\n",
               ASCENT - ROWS, ASCENT, ROWS - ASCENT, count, glyphs.c_str());
  if (std::fclose(out) != 0) FAIL(std::string("cannot write ") + argv[1]);
  return 0;
}
