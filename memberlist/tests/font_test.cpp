// The generated font table: cell layout, blank codes, box-drawing joins,
// blocks, and the generator's refusal of malformed sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator_run.h"
#include "intro.h"

namespace {

// Checks the built-in font table pixel by pixel, then runs the font generator on broken sources.
// Most table checks go through row_bits, pixel and column_bits. The box tests sample the four
// straight lines as a reference and hold the arms listed in box_cases against it, while flood
// follows the strokes inside a cell. The last test leaves the table alone: it builds source text
// from blank_block and rows and passes it to run_generator.
constexpr int GLYPHS = 255;
constexpr int CELL_ROWS = 14;

// A glyph takes 16 bytes although only 14 rows carry pixels, so glyph 196 starts at byte 3136.
uint8_t row_bits(int ch, int row) { return font[16 * ch + row]; }
// Column 0 is bit 7, so a row byte of 0xF0 sets columns 0 to 3.
bool pixel(int ch, int row, int col) { return (row_bits(ch, row) >> (7 - col)) & 1; }

int pixel_count(int ch) {
  int n = 0;
  for (int r = 0; r < CELL_ROWS; ++r) n += __builtin_popcount(row_bits(ch, r));
  return n;
}

// Rows of one column as a mask, bit r for row r.
unsigned column_bits(int ch, int col) {
  // The bit order runs the other way from row_bits: the first row is the lowest bit here, the
  // first column the highest bit there.
  unsigned m = 0;
  for (int r = 0; r < CELL_ROWS; ++r)
    if (pixel(ch, r, col)) m |= 1u << r;
  return m;
}

// 255 * 16 = 4080 bytes, so the last glyph is 254 and every loop over codes must stop below
// GLYPHS.
static_assert(sizeof(font) == GLYPHS * 16);

// Reads the table directly because pixel_count and column_bits stop at row 13 and would miss a
// pixel in the two padding rows.
TEST(FontCell, RowsFourteenAndFifteenBlankInEveryGlyph) {
  for (int ch = 0; ch < GLYPHS; ++ch) {
    EXPECT_EQ(font[16 * ch + 14], 0) << "glyph " << ch;
    EXPECT_EQ(font[16 * ch + 15], 0) << "glyph " << ch;
  }
}

TEST(FontCell, OnlyCodesZeroAndSpaceAreBlank) {
  EXPECT_EQ(pixel_count(0), 0);
  EXPECT_EQ(pixel_count(32), 0);
  for (int ch = 1; ch < GLYPHS; ++ch)
    if (ch != 32) {
      EXPECT_GT(pixel_count(ch), 0) << "glyph " << ch << " has no pixel";
    }
}

// Line signatures taken from the four straight lines; every other box
// character must meet its cell edges with exactly these, so cells join.
struct signatures {
  // A vertical line is described by one row byte, a horizontal one by a mask of 14 rows, which
  // does not fit in eight bits.
  uint8_t single_v, double_v;  // columns on the top and bottom rows
  unsigned single_h, double_h;  // rows on the left and right columns
};

// One edge is enough to sample, since StraightLinesRunTheWholeCell checks that each line looks the
// same across its cell. The values must stay in the order of the struct's members.
signatures straight_lines() {
  return {row_bits(179, 0), row_bits(186, 0), column_bits(196, 0), column_bits(205, 0)};
}

TEST(FontBox, StraightLinesRunTheWholeCell) {
  signatures s = straight_lines();
  EXPECT_NE(s.single_v, 0);
  EXPECT_NE(s.double_v, 0);
  // If both signatures were equal, the edge test could not tell a single arm from a double one.
  EXPECT_NE(s.single_v, s.double_v);
  EXPECT_EQ(__builtin_popcount(s.single_h), 1) << "single horizontal line is one row";
  EXPECT_EQ(__builtin_popcount(s.double_h), 2) << "double horizontal line is two rows";
  for (int r = 0; r < CELL_ROWS; ++r) {
    EXPECT_EQ(row_bits(179, r), s.single_v) << "│ row " << r;
    EXPECT_EQ(row_bits(186, r), s.double_v) << "║ row " << r;
    bool in_single = (s.single_h >> r) & 1, in_double = (s.double_h >> r) & 1;
    EXPECT_EQ(row_bits(196, r), in_single ? 0xFF : 0) << "─ row " << r;
    EXPECT_EQ(row_bits(205, r), in_double ? 0xFF : 0) << "═ row " << r;
  }
}

// Marks the pixels connected to (r, c) and reports which cell edges they reach.
unsigned flood(int ch, int r, int c, bool (&seen)[CELL_ROWS][8]) {
  // The range checks come first because they guard the indexing of seen and the table. A blank or
  // already marked pixel adds no edges and ends the recursion, which can therefore mark at most 14
  // * 8 = 112 pixels.
  if (r < 0 || r >= CELL_ROWS || c < 0 || c >= 8 || seen[r][c] || !pixel(ch, r, c)) return 0;
  seen[r][c] = true;
  // The bits are 1 top, 2 bottom, 4 left and 8 right. A corner pixel sets two of them: (0, 0)
  // gives 5.
  unsigned edges = (r == 0 ? 1u : 0u) | (r == CELL_ROWS - 1 ? 2u : 0u) | (c == 0 ? 4u : 0u) | (c == 7 ? 8u : 0u);
  // Only side neighbours are followed, so pixels that touch at a corner count as separate pieces.
  return edges | flood(ch, r + 1, c, seen) | flood(ch, r - 1, c, seen) | flood(ch, r, c + 1, seen) |
         flood(ch, r, c - 1, seen);
}

enum arm { NO, SG, DB };  // no line, single, double
struct box_case {
  int code;
  const char* shape;
  arm up, down, left, right;
};

// Covers codes 179 to 218 once each. In {181, "╡", SG, SG, DB, NO} the vertical arms are single,
// the left arm is double and the right edge stays blank.
const box_case box_cases[] = {
    {179, "│", SG, SG, NO, NO}, {180, "┤", SG, SG, SG, NO}, {181, "╡", SG, SG, DB, NO},
    {182, "╢", DB, DB, SG, NO}, {183, "╖", NO, DB, SG, NO}, {184, "╕", NO, SG, DB, NO},
    {185, "╣", DB, DB, DB, NO}, {186, "║", DB, DB, NO, NO}, {187, "╗", NO, DB, DB, NO},
    {188, "╝", DB, NO, DB, NO}, {189, "╜", DB, NO, SG, NO}, {190, "╛", SG, NO, DB, NO},
    {191, "┐", NO, SG, SG, NO}, {192, "└", SG, NO, NO, SG}, {193, "┴", SG, NO, SG, SG},
    {194, "┬", NO, SG, SG, SG}, {195, "├", SG, SG, NO, SG}, {196, "─", NO, NO, SG, SG},
    {197, "┼", SG, SG, SG, SG}, {198, "╞", SG, SG, NO, DB}, {199, "╟", DB, DB, NO, SG},
    {200, "╚", DB, NO, NO, DB}, {201, "╔", NO, DB, NO, DB}, {202, "╩", DB, NO, DB, DB},
    {203, "╦", NO, DB, DB, DB}, {204, "╠", DB, DB, NO, DB}, {205, "═", NO, NO, DB, DB},
    {206, "╬", DB, DB, DB, DB}, {207, "╧", SG, NO, DB, DB}, {208, "╨", DB, NO, SG, SG},
    {209, "╤", NO, SG, DB, DB}, {210, "╥", NO, DB, SG, SG}, {211, "╙", DB, NO, NO, SG},
    {212, "╘", SG, NO, NO, DB}, {213, "╒", NO, SG, NO, DB}, {214, "╓", NO, DB, NO, SG},
    {215, "╫", DB, DB, SG, SG}, {216, "╪", SG, SG, DB, DB}, {217, "┘", SG, NO, SG, NO},
    {218, "┌", NO, SG, NO, SG},
};

TEST(FontBox, EveryBoxCharacterMeetsItsEdgesWithTheStraightLines) {
  signatures s = straight_lines();
  // An absent arm maps to 0, so its edge must be entirely blank. For 218 that means an empty top
  // row and left column, with single lines leaving at the bottom and right.
  auto vertical = [&](arm a) -> unsigned { return a == NO ? 0 : a == SG ? s.single_v : s.double_v; };
  auto horizontal = [&](arm a) -> unsigned { return a == NO ? 0 : a == SG ? s.single_h : s.double_h; };
  for (const box_case& b : box_cases) {
    SCOPED_TRACE(b.shape);
    // Whole edges are compared for equality, so an extra pixel beside the line fails as well as a
    // missing one.
    EXPECT_EQ(row_bits(b.code, 0), vertical(b.up)) << "top edge";
    EXPECT_EQ(row_bits(b.code, CELL_ROWS - 1), vertical(b.down)) << "bottom edge";
    EXPECT_EQ(column_bits(b.code, 0), horizontal(b.left)) << "left edge";
    EXPECT_EQ(column_bits(b.code, 7), horizontal(b.right)) << "right edge";
  }
}

TEST(FontBox, LinesAreUnbrokenAndSingleJunctionsConnect) {
  // A broken arm or a stray pixel leaves a piece that reaches fewer than two edges.
  for (const box_case& b : box_cases) {
    SCOPED_TRACE(b.shape);
    bool seen[CELL_ROWS][8] = {};
    int pieces = 0;
    for (int r = 0; r < CELL_ROWS; ++r)
      for (int c = 0; c < 8; ++c) {
        // Each piece is counted at the first of its pixels in row order; flood marks the rest,
        // which are then skipped.
        if (seen[r][c] || !pixel(b.code, r, c)) continue;
        ++pieces;
        const unsigned edges = flood(b.code, r, c, seen);
        EXPECT_GE(__builtin_popcount(edges), 2) << "piece at row " << r << " column " << c;
      }
    // With a double arm the number of pieces is left open, because parallel strokes may run
    // through the cell without touching.
    bool all_single = b.up != DB && b.down != DB && b.left != DB && b.right != DB;
    if (all_single) {
      EXPECT_EQ(pieces, 1) << "single-line arms meet in one piece";
    }
  }
}

TEST(FontBlocks, BlocksFillTheirPartOfTheCell) {
  for (int r = 0; r < CELL_ROWS; ++r) {
    SCOPED_TRACE(r);
    // Rows 0 to 6 are the upper half and rows 7 to 13 the lower, seven each, so the two half
    // blocks complete each other.
    bool top = r < CELL_ROWS / 2;
    EXPECT_EQ(row_bits(219, r), 0xFF);               // █
    EXPECT_EQ(row_bits(223, r), top ? 0xFF : 0x00);  // ▀
    EXPECT_EQ(row_bits(220, r), top ? 0x00 : 0xFF);  // ▄
    EXPECT_EQ(row_bits(221, r), 0xF0);               // ▌, leftmost pixel in bit 7
    EXPECT_EQ(row_bits(222, r), 0x0F);               // ▐
  }
}

TEST(FontBlocks, ShadesGrowDarker) {
  EXPECT_GT(pixel_count(176), 0);
  EXPECT_LT(pixel_count(176), pixel_count(177));
  EXPECT_LT(pixel_count(177), pixel_count(178));
  // The full block has 112 pixels, so even the darkest shade must leave some pixel clear.
  EXPECT_LT(pixel_count(178), pixel_count(219));
}

// ---- The generator on malformed sources.

std::string blank_block(int code) {
  char header[32];
  // Two upper-case digits are the form the generator takes; "glyph 0a" is among the refused
  // sources below.
  std::snprintf(header, sizeof header, "glyph %02X\n", code);
  std::string s = header;
  for (int r = 0; r < CELL_ROWS; ++r) s += "........\n";
  return s;
}

// Both ends are included: blank_blocks(0, 0x1F) gives 32 blocks, or 480 lines.
std::string blank_blocks(int first, int last) {
  std::string s;
  for (int c = first; c <= last; ++c) s += blank_block(c);
  return s;
}

std::string rows(int n) {
  std::string s;
  for (int r = 0; r < n; ++r) s += "........\n";
  return s;
}

// The line is counted from 1 and is where the generator reports the fault, which need not be where
// the fault lies.
struct bad_source {
  const char* what;
  std::string text;
  int line;
  const char* message;
};

TEST(FontGenerator, RefusesMalformedSourceWithLineAndWritesNothing) {
  // A blank block takes 15 lines, so block k starts on line 15 * k + 1.
  const std::vector<bad_source> cases = {
      {"short row", blank_block(0) + "glyph 01  x\n#......\n", 17, "row has 7 characters, expected 8"},
      {"long row", blank_block(0) + "glyph 01\n#........\n", 17, "row has 9 characters, expected 8"},
      {"bad character", blank_block(0) + "glyph 01\n#..x....\n", 17, "bad character 0x78"},
      {"too few rows", blank_block(0) + "glyph 01\n" + rows(13) + "glyph 02\n", 30, "glyph 01 has 13 rows, expected 14"},
      {"too many rows", blank_block(0) + "........\n", 16, "glyph 00 has more than 14 rows"},
      {"comment inside a block", "glyph 00\n" + rows(3) + "; note\n", 5, "glyph 00 has 3 rows, expected 14"},
      {"duplicate", blank_block(0) + blank_block(0), 16, "glyph 00 is a duplicate or out of order"},
      {"out of order", blank_blocks(0, 2) + blank_block(1), 46, "glyph 01 is a duplicate or out of order"},
      {"gap", blank_block(0) + blank_block(2), 16, "glyph 01 is missing (found 02)"},
      {"zero drawn", "glyph 00\n...#....\n" + rows(13), 1, "glyph 00 must be blank"},
      {"space drawn", blank_blocks(0, 0x1F) + "glyph 20\n" + rows(5) + "#.......\n" + rows(8), 481,
       "glyph 20 must be blank"},
      {"lower-case hex", "glyph 0a\n", 1, "bad glyph header"},
      {"code FF", "glyph FF\n", 1, "code FF has no glyph"},
      {"row before any block", "........\n", 1, "pixel row outside a glyph block"},
      {"truncated file", blank_blocks(0, 1), 30, "file ends after glyph 01: glyphs 02 to FE are missing"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const bad_source& c = cases[i];
    SCOPED_TRACE(c.what);
    // The index gives each case its own temporary file names.
    const generator_result r = run_generator(MKFONT_PATH, c.text, "mkfont_" + std::to_string(i));
    EXPECT_EQ(r.status, 1) << r.said;
    // The source file is already deleted by now; r.source only supplies the path that the message
    // must begin with.
    const std::string where = r.source + ":" + std::to_string(c.line) + ": error: ";
    EXPECT_NE(r.said.find(where + c.message), std::string::npos) << "got: " << r.said;
    // run_generator removes any old output before it starts the generator, so a file found
    // afterwards comes from this run.
    EXPECT_FALSE(r.wrote) << "output written despite the error";
  }
}

}  // namespace
