// The member list held against its line formats. Each drawn character's
// colour comes from running the colour-code rule over the lines in order.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "generator_run.h"
#include "intro.h"

namespace {

// Decodes the strings of member_list into drawn characters with their colours and holds each group
// of lines to its layout. A colour code is '~' and a digit, and it lasts across line ends, so
// decode_all must walk the lines in order; decoded() keeps that one result for all the tests. The
// raw strings are read again where the placing of the codes themselves matters. The last test is
// separate and runs the converter on text it must refuse.
constexpr uint8_t H_BAR = 196, V_BAR = 179, DOT = 250, SQUARE = 254, SHADE = 177;
constexpr uint8_t TOP_LEFT = 218, TOP_RIGHT = 191, BOTTOM_LEFT = 192, BOTTOM_RIGHT = 217;
constexpr uint8_t TEE_LEFT = 195, TEE_RIGHT = 180, ARROW_RIGHT = 16, ARROW_LEFT = 17;
constexpr uint8_t GUILLEMET_RIGHT = 175, GUILLEMET_LEFT = 174;

struct cell {
  // Comparing cells compares colours too, so a space in the wrong colour makes two lines unequal.
  uint8_t ch;
  int colour;  // text colour number 1 to 6
  bool operator==(const cell&) const = default;
};
using cells = std::vector<cell>;

// Read as unsigned, so that codes above 127 compare equal to the constants above and can be passed
// to std::isdigit and std::isprint.
const uint8_t* bytes(size_t line) { return reinterpret_cast<const uint8_t*>(member_list[line]); }

// The drawn characters of every line, the colour carried from line to line.
std::vector<cells> decode_all() {
  std::vector<cells> out;
  // No test expects colour 0, so a character drawn before the first code would show up as a
  // mismatch.
  int colour = 0;
  for (size_t l = 0; l < MEMBER_LINES; ++l) {
    const uint8_t* b = bytes(l);
    const size_t n = std::strlen(member_list[l]);
    cells line;
    for (size_t i = 0; i < n; ++i) {
      uint8_t ch = b[i];
      // For '~', '4', 218 the colour becomes 4, i moves on two bytes and 218 is stored in colour
      // 4. The character after a code is taken as it stands, which is why FormatLimits forbids a
      // second '~' there.
      if (ch == '~') {
        colour = b[i + 1] - '0';
        i += 2;
        ch = b[i];
      }
      // A code at the very end of a line is followed by the terminator: it sets the colour for the
      // next line and draws nothing.
      if (ch != 0) line.push_back({ch, colour});
    }
    out.push_back(line);
  }
  return out;
}

const std::vector<cells>& decoded() {
  // Decoded on the first call and kept until the program ends, so the tests may hold references
  // into it.
  static const std::vector<cells> all = decode_all();
  return all;
}

// Takes plain text only, one byte to a cell; characters such as DOT or SQUARE are added with
// one().
cells text(const std::string& s, int colour) {
  cells out;
  for (char c : s) out.push_back({static_cast<uint8_t>(c), colour});
  return out;
}
cells operator+(cells a, const cells& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
cells one(uint8_t ch, int colour) { return {{ch, colour}}; }

bool has_code(size_t line) { return std::strchr(member_list[line], '~') != nullptr; }

bool is_separator(size_t line) {
  for (size_t s : {10u, 12u, 16u, 19u, 26u, 31u, 39u}) {
    if (s == line) return true;
  }
  return false;
}

// Columns 1 to 38 of a boxed line, split into free columns left and right.
struct centred {
  int left, right;
  cells content;
};
// Needs at least 39 cells; a boxed line has 40, with the borders in columns 0 and 39. An all-blank
// line gives left 38, right 0 and empty content.
centred split(const cells& line) {
  cells inner(line.begin() + 1, line.begin() + 39);
  auto left = inner.begin();
  auto right = inner.end();
  while (left != inner.end() && left->ch == ' ') ++left;
  while (right != left && (right - 1)->ch == ' ') --right;
  return {static_cast<int>(left - inner.begin()), static_cast<int>(inner.end() - right), cells(left, right)};
}

TEST(MemberList, FormatLimits) {
  ASSERT_STREQ(member_list[48], "");
  for (size_t l = 0; l < MEMBER_LINES; ++l) {
    SCOPED_TRACE(l);
    ASSERT_NE(member_list[l], nullptr);
    const uint8_t* b = bytes(l);
    const size_t n = std::strlen(member_list[l]);
    for (size_t i = 0; i < n; ++i) {
      // The font table ends at glyph 254, so there is no glyph for this byte.
      EXPECT_NE(b[i], 255);
      if (b[i] != '~') continue;
      // Stops the test here because the next check reads b[i + 2], which would lie past the string
      // if the terminator stood in the digit's place.
      ASSERT_TRUE(std::isdigit(b[i + 1])) << "column byte " << i;
      EXPECT_NE(b[i + 2], '~') << "a code straight after a code";
      ++i;
    }
    // The limit applies to drawn characters; the two bytes of a colour code take up no column.
    EXPECT_LE(decoded()[l].size(), 40u);
  }
}

TEST(MemberList, BoxBordersAndRules) {
  for (size_t l = 0; l <= 43; ++l) {
    SCOPED_TRACE(l);
    const cells& line = decoded()[l];
    ASSERT_EQ(line.size(), 40u);
    // A fill of 0 marks a line with content, whose inside is left to the other tests.
    uint8_t left = V_BAR, fill = 0, right = V_BAR;
    if (l == 0) left = TOP_LEFT, fill = H_BAR, right = TOP_RIGHT;
    if (l == 43) left = BOTTOM_LEFT, fill = H_BAR, right = BOTTOM_RIGHT;
    if (is_separator(l)) left = TEE_LEFT, fill = H_BAR, right = TEE_RIGHT;
    // Since colours carry over, the left border is in colour 4 only if the line before ended in
    // it.
    EXPECT_EQ(line[0], (cell{left, 4}));
    EXPECT_EQ(line[39], (cell{right, 4}));
    if (l == 1 || l == 8) fill = ' ';
    if (fill != 0) {
      for (size_t c = 1; c < 39; ++c) EXPECT_EQ(line[c].ch, fill) << "column " << c;
      if (l == 0) {
        EXPECT_EQ(std::string(member_list[0], 2), "~4");
        EXPECT_EQ(std::strchr(member_list[0] + 1, '~'), nullptr);
      } else {
        EXPECT_FALSE(has_code(l)) << "borders and empty lines hold no code";
      }
    } else if (has_code(l)) {
      const char* raw = member_list[l];
      const size_t n = std::strlen(raw);
      ASSERT_GE(n, 3u);
      // The last three bytes must be '~', '4' and the border character, which puts this border and
      // the start of the next line back in colour 4.
      EXPECT_EQ(std::string(raw + n - 3, 2), "~4") << "a colour change ends in colour 4";
    }
  }
  EXPECT_EQ(decoded()[44], text(std::string(40, ' '), 4));
  // The decoded cells would hide a needless "~4", so the raw string is compared as well.
  EXPECT_STREQ(member_list[44], std::string(40, ' ').c_str());
}

// Block letters: ▒ only in the letter columns, each letter in its colour;
// the words on line 5 beside them.
TEST(MemberList, BlockLetterName) {
  struct letter {
    size_t first, last;
    int colour;
  };
  // First and last column are both inclusive. The gaps at columns 14, 19 and 25 belong to no
  // letter and must be spaces.
  const letter letters[] = {{9, 13, 2}, {15, 18, 3}, {20, 24, 1}, {26, 30, 6}};
  for (size_t l = 2; l <= 7; ++l) {
    SCOPED_TRACE(l);
    const cells& line = decoded()[l];
    for (size_t c = 1; c < 39; ++c) {
      const letter* in = nullptr;
      for (const letter& k : letters) {
        if (c >= k.first && c <= k.last) in = &k;
      }
      if (in) {
        EXPECT_TRUE(line[c].ch == SHADE || line[c].ch == ' ') << "column " << c;
        // The blanks within a letter must have its colour too, not just the shaded cells.
        EXPECT_EQ(line[c].colour, in->colour) << "column " << c;
      } else if (!(l == 5 && ((c >= 2 && c <= 7) || (c >= 33 && c <= 37)))) {
        EXPECT_EQ(line[c].ch, ' ') << "column " << c;
      }
    }
  }
  for (const letter& k : letters) {
    int shaded = 0;
    for (size_t l = 2; l <= 7; ++l) {
      for (size_t c = k.first; c <= k.last; ++c) shaded += decoded()[l][c].ch == SHADE;
    }
    // The narrowest letter covers 4 columns by 6 lines, 24 cells, so more than 8 shaded rules out
    // one that is nearly blank.
    EXPECT_GT(shaded, 8) << "letter at column " << k.first;
  }
  const cells& line5 = decoded()[5];
  const cells ansi = one(DOT, 3) + text("ANSI", 3) + one(DOT, 3);
  const cells vga = one(DOT, 3) + text("VGA", 3) + one(DOT, 3);
  EXPECT_EQ(cells(line5.begin() + 2, line5.begin() + 8), ansi);
  EXPECT_EQ(cells(line5.begin() + 33, line5.begin() + 38), vga);
}

// Lines holding one text at fixed columns, spaces elsewhere inside the box.
TEST(MemberList, FixedTexts) {
  struct fixed {
    // The column counts from the left border at 0.
    size_t line, column;
    cells content;
  };
  const fixed cases[] = {
      {9, 17, one(DOT, 3) + text("ZuRK", 3) + one(DOT, 3)},
      {11, 8,
       text("Member List as of 5", 6) + one(DOT, 6) + text("1", 6) + one(DOT, 6) + text("93", 6)},
      {40, 2, text("If you are interested in becoming a", 1)},
      {41, 2, text("member of ZuRK apply in person to", 1)},
  };
  for (const fixed& f : cases) {
    SCOPED_TRACE(f.line);
    const cells& line = decoded()[f.line];
    const size_t end = f.column + f.content.size();
    EXPECT_EQ(cells(line.data() + f.column, line.data() + end), f.content);
    for (size_t c = 1; c < 39; ++c) {
      if (c < f.column || c >= end) {
        EXPECT_EQ(line[c].ch, ' ') << "column " << c;
      }
    }
  }
}

TEST(MemberList, SectionHeadingsCentred) {
  struct heading {
    size_t line;
    const char* name;
  };
  const heading cases[] = {{13, "Presidents"},
                           {17, "Senior Members"},
                           {20, "Artists & Coders"},
                           {27, "Couriers"},
                           {32, "Distribution Sites"}};
  for (const heading& h : cases) {
    SCOPED_TRACE(h.name);
    const centred got = split(decoded()[h.line]);
    // The frame adds six cells to the name. "Couriers" makes 14, which leaves 24 of the 38 inner
    // columns, 12 on each side.
    const cells want = text("-", 6) + one(ARROW_RIGHT, 6) + text(" ", 6) +
                       text(std::string(h.name) + " ", 3) + one(ARROW_LEFT, 6) + text("-", 6);
    EXPECT_EQ(got.content, want);
    EXPECT_TRUE(got.right == got.left || got.right == got.left + 1) << got.left << "/" << got.right;
  }
}

TEST(MemberList, HandlesCentredInColourFive) {
  for (size_t l : {14u, 15u, 18u, 21u, 28u, 29u, 30u}) {
    SCOPED_TRACE(l);
    const centred got = split(decoded()[l]);
    ASSERT_FALSE(got.content.empty());
    for (const cell& c : got.content) {
      EXPECT_EQ(c.colour, 5);
      EXPECT_TRUE(std::isprint(c.ch)) << "a handle is plain text";
    }
    // An odd column left over goes to the right: a handle of 5 leaves 33 free, 16 before it and 17
    // after.
    EXPECT_TRUE(got.right == got.left || got.right == got.left + 1) << got.left << "/" << got.right;
  }
  for (size_t l = 22; l <= 25; ++l) {
    SCOPED_TRACE(l);
    const centred got = split(decoded()[l]);
    // 0 also stands for no square found, and the check for at least 2 below catches it. If there
    // were two squares the last would count, and the earlier one would fail as a handle character.
    size_t square = 0;
    for (size_t i = 0; i < got.content.size(); ++i) {
      if (got.content[i].ch == SQUARE) square = i;
    }
    // These two bounds also keep the reads from square - 2 to square + 2 inside the content.
    ASSERT_GE(square, 2u);
    ASSERT_LE(square + 3, got.content.size());
    for (size_t i = 0; i < got.content.size(); ++i) {
      const cell& c = got.content[i];
      if (i == square) {
        EXPECT_EQ(c.colour, 2);
      } else {
        EXPECT_EQ(c.colour, 5) << "character " << i;
        EXPECT_TRUE(std::isprint(c.ch));
      }
    }
    EXPECT_EQ(got.content[square - 1].ch, ' ');
    EXPECT_EQ(got.content[square + 1].ch, ' ');
    EXPECT_NE(got.content[square - 2].ch, ' ');
    EXPECT_NE(got.content[square + 2].ch, ' ');
    // On these lines the odd column may fall on either side.
    EXPECT_LE(std::abs(got.right - got.left), 1) << got.left << "/" << got.right;
  }
}

TEST(MemberList, DistributionSites) {
  for (size_t l = 33; l <= 38; ++l) {
    SCOPED_TRACE(l);
    const cells& line = decoded()[l];
    EXPECT_EQ(line[1].ch, ' ');
    EXPECT_EQ(line[38].ch, ' ');
    // The colour marks the end of the name, not the first DOT, because the name and role may
    // contain dots themselves. If they reach column 25, c ends at 26 and there is no fill to
    // check.
    size_t c = 2;
    while (c < 26 && line[c].colour == 5) ++c;
    ASSERT_GT(c, 2u) << "the board's name starts at column 2";
    EXPECT_TRUE(std::isalnum(line[2].ch));
    EXPECT_NE(line[c - 1].ch, DOT) << "the fill starts where the name and role end";
    for (size_t k = 2; k < c; ++k) {
      EXPECT_TRUE(std::isprint(line[k].ch) || line[k].ch == DOT) << "column " << k;
    }
    for (; c <= 25; ++c) EXPECT_EQ(line[c], (cell{DOT, 4})) << "column " << c;
    for (size_t k = 26; k <= 37; ++k) {
      // Splits the twelve columns into groups of 3, 3 and 4 digits, at 26 to 28, 30 to 32 and 34
      // to 37.
      const bool dot = k == 29 || k == 33;
      EXPECT_EQ(line[k].colour, 6) << "column " << k;
      if (dot) {
        EXPECT_EQ(line[k].ch, DOT) << "column " << k;
      } else {
        EXPECT_TRUE(std::isdigit(line[k].ch)) << "column " << k;
      }
    }
  }
}

TEST(MemberList, HeadquartersBoard) {
  const centred got = split(decoded()[42]);
  // The checks below index two cells in from each end, so shorter content must stop the test
  // first.
  ASSERT_GT(got.content.size(), 4u);
  const size_t n = got.content.size();
  EXPECT_EQ(got.content[0].ch, GUILLEMET_RIGHT);
  EXPECT_EQ(got.content[1].ch, ' ');
  EXPECT_NE(got.content[2].ch, ' ');
  EXPECT_NE(got.content[n - 3].ch, ' ');
  EXPECT_EQ(got.content[n - 2].ch, ' ');
  EXPECT_EQ(got.content[n - 1].ch, GUILLEMET_LEFT);
  for (const cell& c : got.content) EXPECT_EQ(c.colour, 3);
  EXPECT_TRUE(got.right == got.left || got.right == got.left + 1) << got.left << "/" << got.right;
}

// 179 to 218 is the run of box characters that the font test lists; 244 and 245 lie outside it.
bool box_drawing(uint8_t ch) { return (ch >= 179 && ch <= 218) || ch == 244 || ch == 245; }

TEST(MemberList, Credit) {
  for (size_t l = 45; l <= 47; ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(std::string(member_list[l], 2), "~4");
    const cells& line = decoded()[l];
    // Column 22 is read below, so the line must reach at least that far.
    ASSERT_GE(line.size(), 23u);
    EXPECT_LT(line.size(), 40u);
    EXPECT_TRUE(box_drawing(line[17].ch));
    EXPECT_EQ(line[17].colour, 1);
    EXPECT_TRUE(box_drawing(line[22].ch));
    EXPECT_EQ(line[22].colour, 2);
    if (l != 46) {
      for (size_t c = 0; c < 17; ++c) EXPECT_EQ(line[c].ch, ' ') << "column " << c;
    }
  }
  const cells& words = decoded()[46];
  EXPECT_EQ(cells(words.begin(), words.begin() + 17), text("Loader coded by: ", 4));
  const cells& rule = decoded()[47];
  ASSERT_EQ(words.size(), 31u);
  ASSERT_EQ(rule.size(), 31u);
  for (size_t c = 18; c <= 30; ++c) {
    // Column 22 holds a box character in colour 2, already checked in the loop above.
    if (c == 22) continue;
    EXPECT_TRUE(std::isalpha(words[c].ch)) << "column " << c;
    EXPECT_EQ(words[c].colour, 6) << "column " << c;
    EXPECT_EQ(rule[c], (cell{H_BAR, 1})) << "column " << c;
  }
  const cells& top = decoded()[45];
  for (size_t c = 18; c < top.size(); ++c) {
    if (c != 22) {
      EXPECT_EQ(top[c].ch, ' ') << "column " << c;
    }
  }
}

// The converter refuses a character outside its table and a wrong line
// count, saying where, and writes nothing.
TEST(MembersGenerator, RefusesWhatItCannotConvert) {
  struct {
    const char* what;
    std::string text;
    const char* message;
  } const cases[] = {
      {"unknown_character", "a\u2588b\n", "1:2: error: character U+2588"},
      {"line_count", "one\ntwo\n", "holds 2 lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const generator_result r = run_generator(MEMBERS_GEN_PATH, c.text, std::string("members_") + c.what);
    EXPECT_GT(r.status, 0) << "a refused source must fail the generator";
    EXPECT_NE(r.said.find(c.message), std::string::npos) << "got: " << r.said;
    EXPECT_FALSE(r.wrote) << "output written despite the error";
  }
}

}  // namespace
