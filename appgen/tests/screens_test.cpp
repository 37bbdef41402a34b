// The six built-in screen images read back cell by cell: field boxes against
// the forms' field tables, frames, fixed texts, colours and character set.
// Also the image generator's refusal of malformed sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "differs.h"
#include "forms.h"
#include "screens.h"

namespace {

// Text-mode attribute bytes: the low four bits are the text colour, the high four the background,
// which is black in all of these. A light colour is its dark one plus 8, as LRED 0x0C is to RED
// 0x04; the board test on the final screen relies on that distance.
constexpr unsigned char BLUE = 0x01, CYAN = 0x03, RED = 0x04, LGREY = 0x07, DGREY = 0x08, LBLUE = 0x09,
                        LRED = 0x0C, LMAGENTA = 0x0D, MAGENTA = 0x05, WHITE = 0x0F;
// Code page 437 bytes of the line and block pieces.
const std::string BULLET = "\xF9", VBAR = "\xB3", HBAR = "\xC4", DHBAR = "\xCD";
// These are unsigned char to match what CH returns. A plain char literal such as '\xC3' is
// negative where char is signed, and would then never compare equal to the image byte.
constexpr unsigned char TEE_RIGHT = 0xC3, TEE_LEFT = 0xB4, CROSS = 0xC5, TEE_UP = 0xC1, V = 0xB3;
const std::string KEPYR = "KEP\xF9YR";

// Columns and rows count from 1, and a cell is two bytes, character then attribute. Column 80 of
// row 25 is ((24 * 80) + 79) * 2 = 3998, with its attribute at 3999. There is no range check:
// column 81 quietly reads column 1 of the next row, and column 0 of row 1 lies before the array.
unsigned char CH(const unsigned char* image, int col, int row) { return image[((row - 1) * 80 + col - 1) * 2]; }
unsigned char AT(const unsigned char* image, int col, int row) { return image[((row - 1) * 80 + col - 1) * 2 + 1]; }

// The caller must keep col + length - 1 within 80, or the text continues into the next row. The
// final screen's paragraph, for example, is read from column 10 with length 71, which ends exactly
// at column 80.
std::string TEXT(const unsigned char* image, int col, int row, int length) {
  std::string out;
  for (int c = col; c < col + length; ++c) out += static_cast<char>(CH(image, c, row));
  return out;
}

std::string REPEAT(const std::string& piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Judges characters alone. A row of blanks with a coloured background still counts as blank here,
// so a test that cares about the colour of blanks has to look at the attributes itself.
bool ROW_BLANK(const unsigned char* image, int row) {
  for (int c = 1; c <= 80; ++c)
    if (CH(image, c, row) != ' ') return false;
  return true;
}

// Every "[" followed by a run of "." and a "]": (row, first dot column, width).
using BOX_PLACE = std::tuple<int, int, int>;
// Positions are those of the first dot, not of the bracket, to match the column in BOX and in the
// field tables. An empty pair "[]" is no box, and neither is a run of dots that ends in something
// other than "]".
std::vector<BOX_PLACE> SCAN_BOXES(const unsigned char* image) {
  std::vector<BOX_PLACE> boxes;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col < 80; ++col) {
      if (CH(image, col, row) != '[' || CH(image, col + 1, row) != '.') continue;
      // With "[" at column 10 and dots from 11 to 37, end stops at 38 and the width is 38 - 10 - 1
      // = 27. The limit of 80 is tested before the cell is read; without it a run reaching the
      // edge would go on into the next row.
      int end = col + 1;
      while (end <= 80 && CH(image, end, row) == '.') ++end;
      if (end <= 80 && CH(image, end, row) == ']') boxes.emplace_back(row, col + 1, end - col - 1);
    }
  std::sort(boxes.begin(), boxes.end());
  return boxes;
}

// The column is that of the first dot, so the brackets stand at col - 1 and col + width. With a
// dash, the dash is at col - 2 and the label ends at col - 3; without one the label itself ends at
// col - 2. A box with no label must have dash false, since the test then expects a blank at col -
// 2.
struct BOX {
  int row, col, width;
  // Not owned: it points at a literal or into one of the constant strings of this namespace, which
  // live as long as the program. A pointer into a local string would dangle once the table
  // function returned.
  const char* label;  // nullptr: no label
  bool dash;
  unsigned char label_attr;
};

constexpr bool D = true;  // label-dash-box
// The trailing blank belongs to the label, because labels are located by counting back from the
// box. Dropping it would move the expected start one column to the right.
const std::string OTHER_GROUP = "Do you belong to another group? ";

// The width of the Voice and Data boxes is a parameter because the distribution form draws them
// one cell wider, 13 against 12. At 13 the closing bracket falls on column 23, directly before
// "Yrs BBSing" at column 24. "Data " and "Computing " carry a blank so that they start in the same
// columns as the labels above them.
std::vector<BOX> PERSONAL(int voice) {
  return {{4, 11, 27, "Handle", D, WHITE},        {5, 14, 24, "Real Name", D, WHITE},
          {6, 10, voice, "Voice", D, WHITE},       {6, 36, 2, "Yrs BBSing", D, WHITE},
          {7, 10, voice, "Data ", D, WHITE},       {7, 36, 2, "Computing ", D, WHITE},
          {8, 19, 19, "City/State/Zip", D, WHITE}, {9, 20, 18, "Modem Type/Baud", D, WHITE}};
}

// The four full-width answer rows below the prompt. They have no label, so the label attribute of
// 0 is never looked at.
std::vector<BOX> REASONS(int first_row) {
  std::vector<BOX> boxes;
  for (int r = first_row; r < first_row + 4; ++r) boxes.push_back({r, 4, 73, nullptr, false, 0});
  return boxes;
}

// The first list is taken by value, so appending to it leaves the caller's own list as it was.
std::vector<BOX> JOIN(std::vector<BOX> a, const std::vector<BOX>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The boxes of the three forms and the selection as the images draw them,
// with their labels: the reference.
std::vector<BOX> ART_BOXES() {
  // The shared personal block comes first, then the left half's questions, the right half's, and
  // the two board references. The answer rows start at 21 because this form's closing rule is on
  // row 19 and the prompt on row 20; the other two forms sit one row higher and start at 20.
  return JOIN(JOIN(PERSONAL(12),
                   {{11, 23, 1, "ANSi artist? (y/n)", D, WHITE},
                    {12, 35, 3, "How many years have you drawn?", D, LGREY},
                    {13, 37, 1, OTHER_GROUP.c_str(), D, LGREY},
                    {14, 20, 18, "Which group(s)?", D, LGREY},
                    {4, 61, 1, "VGA Artist? (y/n)", D, WHITE},
                    {5, 74, 3, "How many years have you drawn?", D, LGREY},
                    {6, 76, 1, OTHER_GROUP.c_str(), D, LGREY},
                    {7, 59, 18, "Which group(s)?", D, LGREY},
                    {10, 67, 1, "Coder/Programmer? (y/n)", D, WHITE},
                    {11, 74, 3, "How many years have you coded?", D, LGREY},
                    {12, 61, 16, "What language(s)?", D, LGREY},
                    {13, 76, 1, OTHER_GROUP.c_str(), D, LGREY},
                    {14, 59, 18, "Which group(s)?", D, LGREY},
                    {17, 15, 23, "BBS Ref #1", D, WHITE},
                    {18, 10, 19, "SysOp", D, WHITE},
                    {18, 35, 3, "AC", D, WHITE},
                    {17, 54, 23, "BBS Ref #2", D, WHITE},
                    {18, 49, 19, "SysOp", D, WHITE},
                    {18, 74, 3, "AC", D, WHITE}}),
              REASONS(21));
}

std::vector<BOX> COUR_BOXES() {
  static const char* USER_REFS[] = {"User ref #1", "User ref #2", "User ref #3", "User ref #4", "User ref #5"};
  static const char* BBS_REFS[] = {"BBS Ref #1", "BBS Ref #2", "BBS Ref #3", "BBS Ref #4", "BBS Ref #5"};
  // The single unlabelled box on row 11 belongs to the caption "Current group affiliations:" on
  // row 10, which the captions test checks separately.
  std::vector<BOX> boxes = JOIN(PERSONAL(12), {{11, 4, 34, nullptr, false, 0}});
  for (int i = 0; i < 5; ++i) {
    boxes.push_back({13 + i, 16, 22, USER_REFS[i], D, WHITE});
    // Board references are three rows apart: 4, 7, 10, 13 and 16. Each takes two rows, name first
    // and then SysOp with AC, and the third is left for the rule. This is why the courier form has
    // rules on rows 6, 9, 12, 15 and 18; the spacing and that list must change together.
    const int row = 4 + 3 * i;
    boxes.push_back({row, 54, 23, BBS_REFS[i], D, WHITE});
    boxes.push_back({row + 1, 49, 19, "SysOp", D, WHITE});
    boxes.push_back({row + 1, 74, 3, "AC", D, WHITE});
  }
  return JOIN(boxes, REASONS(20));
}

// Built from KEPYR, so it must be defined after it: constants in one source file are initialised
// from top to bottom. The two trailing blanks count as label; with the box at column 74, the 30
// characters start at column 42.
const std::string OWN_COURIER = "own " + KEPYR + " courier? (yes/no)  ";

std::vector<BOX> DIST_BOXES() {
  // "Years BBS up " is the one labelled box without a dash, so its trailing blank takes the cell
  // next to the bracket. The label ends at column 15 and starts at column 3.
  std::vector<BOX> boxes = JOIN(PERSONAL(13), {{11, 15, 23, "Board Name", D, WHITE},
                                               {12, 11, 27, "Number", D, WHITE},
                                               {13, 17, 2, "Years BBS up ", false, WHITE},
                                               {13, 33, 5, "Total megs", D, WHITE},
                                               {14, 11, 27, "Groups", D, WHITE},
                                               {15, 13, 25, "Software", D, WHITE},
                                               {16, 9, 29, "Nets", D, WHITE},
                                               {17, 18, 3, "Total # Users", D, WHITE},
                                               {17, 35, 3, "% LD Users", D, WHITE},
                                               {17, 74, 3, OWN_COURIER.c_str(), D, WHITE}});
  // Ten unlabelled rows in the right half, one for each user asked for by the caption on row 4.
  for (int r = 5; r <= 14; ++r) boxes.push_back({r, 43, 34, nullptr, false, 0});
  return JOIN(boxes, REASONS(20));
}

struct BOXED_IMAGE {
  const char* name;
  const unsigned char* image;
  std::vector<BOX> boxes;
  // Colour of both brackets, the same for all boxes of one image: cyan on the forms, light blue on
  // the selection screen.
  unsigned char bracket;
};

std::vector<BOXED_IMAGE> BOXED_IMAGES() {
  return {{"ARTSCREEN", ARTSCREEN, ART_BOXES(), CYAN},
          {"COURSCREEN", COURSCREEN, COUR_BOXES(), CYAN},
          {"DISTSCREEN", DISTSCREEN, DIST_BOXES(), CYAN},
          {"SELECTSCREEN", SELECTSCREEN, {{20, 45, 1, "Selection", D, WHITE}}, LBLUE}};
}

// The check runs both ways. The loop goes from the table to the image, cell by cell, while
// collecting the expected places; the closing scan goes from the image back to the table, so a box
// drawn but not listed is reported as well.
TEST(ScreenBoxes, EachBoxMatchesItsFieldAndEveryBoxHasOneField) {
  for (const BOXED_IMAGE& screen : BOXED_IMAGES()) {
    SCOPED_TRACE(screen.name);
    std::vector<BOX_PLACE> expected;
    for (const BOX& box : screen.boxes) {
      SCOPED_TRACE(testing::Message() << "box at column " << box.col << ", row " << box.row);
      expected.emplace_back(box.row, box.col, box.width);
      const unsigned char* img = screen.image;
      EXPECT_EQ(CH(img, box.col - 1, box.row), '[');
      EXPECT_EQ(AT(img, box.col - 1, box.row), screen.bracket);
      EXPECT_EQ(CH(img, box.col + box.width, box.row), ']');
      EXPECT_EQ(AT(img, box.col + box.width, box.row), screen.bracket);
      for (int c = box.col; c < box.col + box.width; ++c) {
        EXPECT_EQ(CH(img, c, box.row), '.') << "column " << c;
        EXPECT_EQ(AT(img, c, box.row), DGREY) << "column " << c;
      }
      // Works leftwards from the bracket. For "Handle" at column 11 the bracket is at 10 and the
      // dash at 9, so the label ends at 8 and starts at 8 - 6 + 1 = 3.
      int label_end = box.col - 2;
      if (box.dash) {
        EXPECT_EQ(CH(img, label_end, box.row), '-');
        EXPECT_EQ(AT(img, label_end, box.row), DGREY);
        --label_end;
      }
      if (box.label == nullptr) {
        EXPECT_EQ(CH(img, box.col - 2, box.row), ' ');
        continue;
      }
      const std::string label = box.label;
      const int start = label_end - static_cast<int>(label.size()) + 1;
      // Has to stop the test instead of just recording a failure: a start below 1 would make the
      // next line read cells of the previous row, or bytes before the image.
      ASSERT_GE(start, 1);
      EXPECT_EQ(TEXT(img, start, box.row, static_cast<int>(label.size())), label);
      // Blanks inside a label are skipped, as their text colour cannot be seen.
      for (int c = start; c <= label_end; ++c)
        if (CH(img, c, box.row) != ' ') { EXPECT_EQ(AT(img, c, box.row), box.label_attr) << "column " << c; }
      // The label starts where the table says: nothing readable runs into it.
      const unsigned char before = start > 1 ? CH(img, start - 1, box.row) : ' ';
      // Without this check a longer word ending in the label would pass, since the comparison
      // looks only at the label's own cells. A blank, the bracket of the box to the left or a
      // frame bar may precede it. At the left edge a blank is assumed.
      EXPECT_TRUE(before == ' ' || before == ']' || before == V) << "column " << start - 1;
    }
    EXPECT_TRUE(SAME_SET(SCAN_BOXES(screen.image), expected)) << "(row, column, width)";
  }
}

// The program's own field tables: every field it asks stands at the first
// cell of a box of its form's image, and every box has exactly one field.
TEST(ScreenBoxes, EveryFieldOfEachFormStandsAtItsOwnBox) {
  const struct {
    const char* name;
    const unsigned char* image;
    FIELD_TABLES tables;
  } forms[] = {{"artist", ARTSCREEN, ARTIST_TABLES},
               {"courier", COURSCREEN, COURIER_TABLES},
               {"distribution site", DISTSCREEN, DISTSITE_TABLES}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    std::vector<std::pair<int, int>> asked, boxes;
    for (const std::span<const FIELD> table : form.tables)
      for (const FIELD& field : table) asked.emplace_back(field.ROW, field.COLUMN);
    // The width is left out because the comparison is about positions alone; widths are held
    // against the reference tables in the test above.
    for (const auto& [row, column, width] : SCAN_BOXES(form.image)) boxes.emplace_back(row, column);
    EXPECT_TRUE(SAME_SET(asked, boxes)) << "(row, column): asked, and boxes of the image";
  }
}

struct ANY_IMAGE {
  const char* name;
  const unsigned char* image;
};
const ANY_IMAGE ALL_IMAGES[] = {{"INTROSCREEN", INTROSCREEN}, {"SELECTSCREEN", SELECTSCREEN},
                                {"ARTSCREEN", ARTSCREEN},     {"COURSCREEN", COURSCREEN},
                                {"DISTSCREEN", DISTSCREEN},   {"FINALSCREEN", FINALSCREEN}};

TEST(ScreenImages, HoldOnlyTheAllowedCharactersAndNoBlink) {
  // The bytes allowed beyond printable ASCII. The image byte is cast to char before the search so
  // that both sides have the same signedness. The string holds no zero byte, so a zero left in an
  // image counts as not allowed.
  const std::string extra = "\xF9\xDF\xDC\xDB\xDD\xDE\xB3\xC4\xDA\xBF\xC0\xD9\xC3\xB4\xC1\xC5\xCD\xD1";
  for (const ANY_IMAGE& screen : ALL_IMAGES) {
    SCOPED_TRACE(screen.name);
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        const unsigned char ch = CH(screen.image, col, row);
        // The shades belong to the title's logo alone.
        const bool logo_shade = screen.image == INTROSCREEN && row <= 21 && ch >= 0xB0 && ch <= 0xB2;
        EXPECT_TRUE((ch >= 0x20 && ch <= 0x7E) || logo_shade || extra.find(static_cast<char>(ch)) != std::string::npos)
            << "byte " << int(ch) << " at column " << col << ", row " << row;
        // The top bit of a text-mode attribute makes the cell blink. The generator refuses such an
        // attribute in a legend; this confirms its absence in the finished images.
        EXPECT_EQ(AT(screen.image, col, row) & 0x80, 0) << "column " << col << ", row " << row;
      }
  }
}

// The three forms' frames: which rows hold rules, and where the frame ends.
struct RULE {
  // The middle piece is what column 40 must show on this row: TEE_LEFT where a line arrives from
  // the left half, TEE_RIGHT where one leaves to the right, CROSS where it passes through. On the
  // closing row the test expects TEE_UP directly and does not read this value.
  int row;
  char kind;  // 'L' left half, 'R' right half, 'F' full width
  unsigned char middle;
};
struct FORM {
  const char* name;
  const unsigned char* image;
  const char* kind;
  // The last row of the frame, the row on which the centre divider ends, and the column where the
  // prompt starts. The prompt stands on row closing + 1.
  int bottom, closing, prompt_col;
  std::vector<RULE> rules;
};

std::vector<FORM> FORMS() {
  return {{"ARTSCREEN", ARTSCREEN, "Artist Application", 25, 19, 9,
           {{10, 'L', TEE_LEFT}, {9, 'R', TEE_RIGHT}, {16, 'F', CROSS}, {19, 'F', TEE_UP}}},
          {"COURSCREEN", COURSCREEN, "Courier Application", 24, 18, 8,
           {{6, 'R', TEE_RIGHT}, {9, 'R', CROSS}, {12, 'F', CROSS}, {15, 'R', TEE_RIGHT}, {18, 'F', TEE_UP}}},
          {"DISTSCREEN", DISTSCREEN, "Distribution Site Application", 24, 18, 8,
           {{10, 'L', TEE_LEFT}, {15, 'R', TEE_RIGHT}, {18, 'F', TEE_UP}}}};
}

TEST(FormScreens, FrameRulesAndColumns) {
  const std::string frame_pieces = "\xB3\xC4\xDA\xBF\xC0\xD9\xC3\xB4\xC1\xC5\xCD\xD1";
  for (const FORM& form : FORMS()) {
    SCOPED_TRACE(form.name);
    const unsigned char* img = form.image;
    EXPECT_EQ(TEXT(img, 1, 1, 79), "\xDA" + REPEAT(DHBAR, 77) + "\xBF");
    // One tee, 38 line pieces, the centre piece, 38 more and a tee make 79 cells. That puts the
    // divider at column 40 and gives the halves columns 2 to 39 and 41 to 78, which the later
    // tests use as their limits.
    EXPECT_EQ(TEXT(img, 1, 3, 79), "\xC3" + REPEAT(DHBAR, 38) + "\xD1" + REPEAT(DHBAR, 38) + "\xB4");
    EXPECT_EQ(TEXT(img, 1, form.bottom, 79), "\xC0" + REPEAT(DHBAR, 77) + "\xD9");
    // Does nothing for the artist form, whose frame ends on row 25; for the other two it checks
    // the single row left below the frame.
    for (int row = form.bottom + 1; row <= 25; ++row) EXPECT_TRUE(ROW_BLANK(img, row)) << "row " << row;
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(CH(img, 80, row), ' ') << "row " << row;

    for (int row = 4; row < form.bottom; ++row) {
      SCOPED_TRACE(testing::Message() << "row " << row);
      const RULE* rule = nullptr;
      for (const RULE& r : form.rules)
        if (r.row == row) rule = &r;
      // A full-width rule counts as both left and right. On a row without a rule both are false,
      // and plain bars are expected at columns 1 and 79.
      const bool left = rule && rule->kind != 'R', right = rule && rule->kind != 'L';
      EXPECT_EQ(CH(img, 1, row), left ? TEE_RIGHT : V);
      EXPECT_EQ(CH(img, 79, row), right ? TEE_LEFT : V);
      if (left) { EXPECT_EQ(TEXT(img, 2, row, 38), REPEAT(DHBAR, 38)); }
      if (right) { EXPECT_EQ(TEXT(img, 41, row, 38), REPEAT(DHBAR, 38)); }
      // Column 40 has three zones. Above the closing rule it is a bar or that row's joint, on the
      // closing rule an upward tee ends the divider, and below it no bar may appear, because the
      // prompt and the answer rows run across the whole width.
      if (row < form.closing) { EXPECT_EQ(CH(img, 40, row), rule ? rule->middle : V); }
      if (row == form.closing) { EXPECT_EQ(CH(img, 40, row), TEE_UP); }
      if (row > form.closing) { EXPECT_NE(CH(img, 40, row), V); }
    }
    // Every frame piece is dark grey, except the graded runs of the title row.
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        if (frame_pieces.find(static_cast<char>(CH(img, col, row))) != std::string::npos &&
            !(row == 2 && col > 1 && col < 79)) {
          // In the title row just the end pieces at columns 1 and 79 are held to dark grey here.
          // The runs between them change colour on purpose and are checked by the title test.
          EXPECT_EQ(AT(img, col, row), DGREY) << "column " << col << ", row " << row;
        }

    const std::string prompt = "Now, write a few lines telling us why you want to join " + KEPYR + ":";
    const int at = form.prompt_col, row = form.closing + 1;
    EXPECT_EQ(TEXT(img, at, row, static_cast<int>(prompt.size())), prompt);
    EXPECT_EQ(CH(img, at - 1, row), ' ');
    const int length = static_cast<int>(prompt.size());
    for (int i = 0; const char ch : prompt) {
      // The prompt is 62 characters long and ends with the six-character name and a colon. The
      // name therefore takes indexes 55 to 60, while the colon at 61 is white like the rest of the
      // sentence.
      const bool name = i >= length - 7 && i < length - 1;
      if (ch != ' ') { EXPECT_EQ(AT(img, at + i, row), name ? LRED : WHITE) << "column " << at + i; }
      ++i;
    }
  }
}

// Ranks the three greys of the title runs. Any other attribute gives -1, which is below the
// starting level of 0 and so fails the rising check in the title test.
int BRIGHTNESS(unsigned char attr) { return attr == DGREY ? 0 : attr == LGREY ? 1 : attr == WHITE ? 2 : -1; }

// Reads the group's full name out of the final screen instead of repeating it here. It is the text
// between the two fixed parts of the sentence on row 4; if either part is not where expected the
// result is empty, and callers must assert that it is not. Rewording that sentence therefore also
// stops the tests of the form titles and the selection screen.
std::string GROUP_NAME() {
  const std::string row = TEXT(FINALSCREEN, 10, 4, 71);
  const std::string head = "Thanks for applying to ", tail = ". If you applied for";
  const size_t end = row.find(tail);
  if (row.rfind(head, 0) != 0 || end == std::string::npos) return "";
  return row.substr(head.size(), end - head.size());
}

TEST(FormScreens, TitleRowCentredBetweenBrighteningRuns) {
  const std::string name = GROUP_NAME();
  ASSERT_FALSE(name.empty());
  for (const FORM& form : FORMS()) {
    SCOPED_TRACE(form.name);
    const unsigned char* img = form.image;
    EXPECT_EQ(CH(img, 1, 2), TEE_RIGHT);
    EXPECT_EQ(CH(img, 79, 2), TEE_LEFT);
    const std::string title = name + " " + form.kind;
    const std::string row = TEXT(img, 2, 2, 77);
    // Searching with a blank on both sides makes the gaps part of the requirement: a line piece
    // touching the title would not match.
    const size_t at = row.find(" " + title + " ");
    ASSERT_NE(at, std::string::npos) << row;
    const size_t right_at = at + title.size() + 2;  // the first cell after the title's blank
    EXPECT_EQ(row.substr(0, at), REPEAT(HBAR, at));
    EXPECT_EQ(row.substr(right_at), REPEAT(HBAR, row.size() - right_at));
    // The title and its two blanks leave some of the 77 inner cells to the runs. An odd remainder
    // cannot be split evenly, for example 35 into 17 and 18, so a difference of one is accepted.
    const int left = static_cast<int>(at), right = static_cast<int>(row.size() - right_at);
    EXPECT_LE(std::abs(left - right), 1);
    // From the frame inwards: dark grey first, never darker, white at the title.
    for (int side = 0; side < 2; ++side) {
      const int n = side == 0 ? left : right;
      int last = 0;
      for (int i = 0; i < n; ++i) {
        // The left run is walked from column 2 rightwards and the right one from column 78
        // leftwards, so in both cases i grows from the frame towards the title and one rising
        // check serves both.
        const int col = side == 0 ? 2 + i : 78 - i;
        const int level = BRIGHTNESS(AT(img, col, 2));
        EXPECT_GE(level, last) << "column " << col;
        last = level;
      }
      EXPECT_EQ(BRIGHTNESS(AT(img, side == 0 ? 2 : 78, 2)), 0);
      // After the loop this is the level of the cell next to the title. A run of no cells would
      // leave it at 0 and fail, so each side needs some line.
      EXPECT_EQ(last, 2);
    }
    // Index 0 of the row is column 2; after the left run comes one blank, then the title. With a
    // run of 17 the line fills columns 2 to 18, the blank is 19 and the title starts at 20.
    const int start = 2 + left + 1;
    char before = ' ';
    for (int i = 0; const char ch : title) {
      // A letter after a blank or after the raised dot is an initial, so a word like KEP·YR has
      // two, K and Y. The dot itself is not one; inside the group's name it must be red like the
      // other letters.
      const bool initial = ch != ' ' && ch != '\xF9' && (before == ' ' || before == '\xF9');
      const unsigned char attr = AT(img, start + i, 2);
      if (initial) { EXPECT_EQ(attr, WHITE) << "column " << start + i; }
      // The red check covers the group's name alone. Of the form's own words after it, only the
      // initials have a fixed colour here.
      if (!initial && ch != ' ' && i < static_cast<int>(name.size())) {
        EXPECT_TRUE(attr == RED || attr == LRED) << "column " << start + i;
      }
      before = ch;
      ++i;
    }
  }
}

// A text that must stand somewhere in the given columns of a row, in one colour.
struct PLACED_TEXT {
  const char* name;
  const unsigned char* image;
  // Both columns are inclusive and leave out the frame and the divider, so a text that crosses
  // into the other half is not found.
  int row, first_col, last_col;
  std::string text;
  unsigned char attr;
};

TEST(FormScreens, NotesAndCaptionsInTheirHalves) {
  const PLACED_TEXT texts[] = {
      {"ARTSCREEN", ARTSCREEN, 15, 2, 39, "Please include 4-5 of your ansis.", LGREY},
      {"ARTSCREEN", ARTSCREEN, 8, 41, 78, "Please include 3-4 of your VGAs.", LGREY},
      {"ARTSCREEN", ARTSCREEN, 15, 41, 78, "Please include 2-3 of your loaders.", LGREY},
      {"COURSCREEN", COURSCREEN, 10, 2, 39, "Current group affiliations:", WHITE},
      {"DISTSCREEN", DISTSCREEN, 4, 41, 78, "List your 10 best users:", WHITE},
      {"DISTSCREEN", DISTSCREEN, 16, 41, 78, "If accepted, could you supply your", WHITE},
  };
  for (const PLACED_TEXT& t : texts) {
    SCOPED_TRACE(testing::Message() << t.name << " row " << t.row << ": " << t.text);
    const std::string span = TEXT(t.image, t.first_col, t.row, t.last_col - t.first_col + 1);
    const size_t at = span.find(t.text);
    ASSERT_NE(at, std::string::npos) << span;
    // The match position counts from the start of the cut-out span, so the first column is added
    // back to get the screen column.
    for (size_t i = 0; i < t.text.size(); ++i)
      if (t.text[i] != ' ') { EXPECT_EQ(AT(t.image, t.first_col + static_cast<int>(at + i), t.row), t.attr); }
  }
}

TEST(SelectionScreen, MenuBoxEntriesAndTitles) {
  const unsigned char* img = SELECTSCREEN;
  // The bottom edge is the top edge turned by half a turn: the dots are at columns 49, 52 and 55
  // above and at 25, 28 and 31 below. Both strings come to 37 cells, columns 22 to 58.
  EXPECT_EQ(TEXT(img, 22, 8, 37), "\xDA" + REPEAT(HBAR, 22) + " " + HBAR + "  " + BULLET + "  " + BULLET + "  " + BULLET +
                                      " " + HBAR + "\xBF");
  EXPECT_EQ(TEXT(img, 22, 18, 37), "\xC0" + HBAR + " " + BULLET + "  " + BULLET + "  " + BULLET + "  " + HBAR + " " +
                                       REPEAT(HBAR, 22) + "\xD9");
  // The shading is tested loosely: the attributes are gathered into sets and certain colours
  // merely have to occur. The corners are fixed exactly, white at the upper left and lower right,
  // dark grey at the other two.
  std::set<unsigned char> sides, edges;
  for (int row = 9; row <= 17; ++row) {
    EXPECT_EQ(TEXT(img, 22, row, 1), VBAR) << "row " << row;
    EXPECT_EQ(TEXT(img, 58, row, 1), VBAR) << "row " << row;
    sides.insert(AT(img, 22, row));
    sides.insert(AT(img, 58, row));
  }
  for (int col = 23; col <= 57; ++col) {
    edges.insert(AT(img, col, 8));
    edges.insert(AT(img, col, 18));
  }
  EXPECT_EQ(AT(img, 22, 8), WHITE);
  EXPECT_EQ(AT(img, 58, 18), WHITE);
  EXPECT_EQ(AT(img, 58, 8), DGREY);
  EXPECT_EQ(AT(img, 22, 18), DGREY);
  EXPECT_TRUE(edges.count(LBLUE) && edges.count(BLUE));
  EXPECT_TRUE(sides.count(LGREY));

  const std::pair<int, std::string> entries[] = {{10, "(1) Apply for Artist position"},
                                                 {12, "(2) Apply for Courier position"},
                                                 {14, "(3) Apply for Distribution Site"},
                                                 {16, "(4) Exit Application Generator"}};
  for (const auto& [row, entry] : entries) {
    SCOPED_TRACE(entry);
    // Columns 23 to 57 hold a blank, the entry and padding. An entry may have at most 34
    // characters, since the unsigned subtraction would otherwise wrap round to a huge count; the
    // longest here has 31.
    EXPECT_EQ(TEXT(img, 23, row, 35), " " + entry + std::string(34 - entry.size(), ' '));
    for (size_t i = 0; i < entry.size(); ++i) {
      const char ch = entry[i];
      if (ch != ' ') { EXPECT_EQ(AT(img, 24 + static_cast<int>(i), row), ch == '(' || ch == ')' ? DGREY : WHITE); }
    }
  }
  EXPECT_EQ(TEXT(img, 34, 20, 13), "Selection-[.]");

  // Title and credit fill their columns exactly; the title opens with the
  // group's full name, the credit with "By " in dark grey.
  const std::string name = GROUP_NAME();
  ASSERT_FALSE(name.empty());
  const std::string title_row = TEXT(img, 1, 5, 80);
  // Adding 1 turns string indexes into screen columns. Equality means that nothing stands before
  // the name; the next two checks pin the title to columns 16 to 64.
  EXPECT_EQ(title_row.find_first_not_of(' ') + 1, title_row.find(name) + 1);
  EXPECT_EQ(title_row.find_first_not_of(' ') + 1, 16u);
  EXPECT_EQ(title_row.find_last_not_of(' ') + 1, 64u);
  const std::string credit_row = TEXT(img, 1, 6, 80);
  const size_t by = credit_row.find("By ");
  ASSERT_NE(by, std::string::npos);
  EXPECT_EQ(credit_row.find_first_not_of(' '), by);
  EXPECT_EQ(by + 1, 32u);
  EXPECT_EQ(credit_row.find_last_not_of(' ') + 1, 47u);
  // The index counts from 0, so by + 1 is the column of "B" and by + 2 that of "y". The blank
  // follows at by + 3, and by + 4 is the first cell of the credited name, which must have another
  // colour.
  EXPECT_EQ(AT(img, static_cast<int>(by) + 1, 6), DGREY);
  EXPECT_EQ(AT(img, static_cast<int>(by) + 2, 6), DGREY);
  EXPECT_NE(AT(img, static_cast<int>(by) + 4, 6), DGREY);
  for (int row : {1, 2, 3, 4, 7, 19, 21, 22, 23, 24, 25}) EXPECT_TRUE(ROW_BLANK(img, row)) << "row " << row;
}

TEST(FinalScreen, ParagraphBoardsAndCredit) {
  const unsigned char* img = FINALSCREEN;
  const std::string name = GROUP_NAME();
  ASSERT_FALSE(name.empty());
  const std::string paragraph[] = {
      "Thanks for applying to " + name + ". If you applied for",
      "a position as an artist or courier, please ZIP up your",
      "application as (your handle).ZIP along with your artwork, if",
      "applicable. If you applied as a Distribution Site, please",
      "ZIP up your application as (BBS name).ZIP. Then, upload it",
      "to any " + KEPYR + " HQ below, or any other site:"};
  for (int i = 0; i < 6; ++i) {
    const int row = 4 + i;
    SCOPED_TRACE(testing::Message() << "row " << row);
    const std::string& line = paragraph[i];
    // Comparing all 80 cells also proves that nothing stands beside the text. On row 4 the name
    // comes from that very row, so there the comparison mainly shows that the sentence starts at
    // column 10 and is followed by blanks. A line may not exceed 71 characters, or the padding
    // count would wrap.
    EXPECT_EQ(TEXT(img, 1, row, 80), std::string(9, ' ') + line + std::string(71 - line.size(), ' '));
    // The group's names stand out in white and light red; the rest is dark grey.
    const size_t full = line.find(name), brief = line.find(KEPYR);
    for (size_t k = 0; k < line.size(); ++k) {
      if (line[k] == ' ') continue;
      // The short name is looked for only in lines without the full one, so that an occurrence
      // inside the full name is not treated a second time.
      const bool named = (full != std::string::npos && k >= full && k < full + name.size()) ||
                         (full == std::string::npos && brief != std::string::npos && k >= brief && k < brief + KEPYR.size());
      const unsigned char attr = AT(img, 10 + static_cast<int>(k), row);
      if (named) { EXPECT_TRUE(attr == WHITE || attr == LRED) << "column " << 10 + k; }
      else EXPECT_EQ(attr, DGREY) << "column " << 10 + k;
    }
  }
  std::set<unsigned char> board_colours;
  for (int row = 13; row <= 17; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    EXPECT_EQ(CH(img, 2, row), ' ');
    EXPECT_NE(CH(img, 3, row), ' ');
    EXPECT_EQ(AT(img, 3, row), WHITE);
    // Board name: white initials, then one light colour and its dark counterpart.
    std::set<unsigned char> colours;
    for (int col = 3; col < 27; ++col)
      if (CH(img, col, row) != ' ' && AT(img, col, row) != WHITE) colours.insert(AT(img, col, row));
    ASSERT_FALSE(colours.empty());
    // A set is sorted, so its last element is the highest attribute and must be the light colour.
    // White was left out while collecting, as it marks the initials. If 0x0C is the highest, 0x04
    // is the one other value accepted.
    const unsigned char light = *colours.rbegin();
    EXPECT_GE(light, 0x09);
    for (unsigned char c : colours) EXPECT_TRUE(c == light || c == light - 8);
    board_colours.insert(light);

    const std::string role = TEXT(img, 28, row, 21);
    EXPECT_EQ(role.rfind("(" + KEPYR + " ", 0), 0u) << role;
    EXPECT_NE(role.find(" HQ)"), std::string::npos) << role;
    // The role field takes columns 28 to 48, and its last cell stays blank to keep it apart from
    // the number at column 49.
    EXPECT_EQ(CH(img, 48, row), ' ');
    const std::string phone = TEXT(img, 49, row, 16);
    // The first character that is neither digit nor dash must be the blank that ends the number,
    // so no letters or brackets can hide in it. The next check asks for at least seven characters
    // before that blank.
    EXPECT_EQ(phone.find_first_not_of("0123456789-"), phone.find(' '));
    EXPECT_GE(phone.find(' '), 7u);
    for (int col = 49; col < 49 + static_cast<int>(phone.find(' ')); ++col) EXPECT_EQ(AT(img, col, row), WHITE);
    EXPECT_EQ(CH(img, 64, row), ' ');
    EXPECT_NE(CH(img, 65, row), ' ');
    for (int col = 65; col <= 80; ++col)
      if (CH(img, col, row) != ' ') { EXPECT_EQ(AT(img, col, row), DGREY); }
  }
  // A set drops duplicates, so five entries for five rows means that no two boards share a light
  // colour.
  EXPECT_EQ(board_colours.size(), 5u);
  EXPECT_EQ(TEXT(img, 1, 24, static_cast<int>(KEPYR.size())), KEPYR);
  for (int row : {1, 2, 3, 10, 11, 12, 18, 19, 20, 21, 22, 23, 25}) EXPECT_TRUE(ROW_BLANK(img, row)) << "row " << row;
  // Blanks are normally exempt from colour checks, but on this screen their attribute is fixed
  // too. A blank with any other attribute fails although it may look the same.
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      if (CH(img, col, row) == ' ') { EXPECT_EQ(AT(img, col, row), LBLUE) << "column " << col << ", row " << row; }
  EXPECT_TRUE(SCAN_BOXES(img).empty());
}

// Here a blank alone separates words; the raised dot does not, unlike in the title test of the
// forms. The index must lie within the text.
bool IS_WORD_START(const std::string& text, size_t i) { return text[i] != ' ' && (i == 0 || text[i - 1] == ' '); }

TEST(IntroScreen, LogoBandSignatureAndNames) {
  const unsigned char* img = INTROSCREEN;
  const std::string blocks = "\xDF\xDC\xDB\xDD\xDE\xB0\xB1\xB2 ";
  // The high digit is the background: 7 is light grey and 3 is cyan. 0x7F is thus white on light
  // grey, and 0x39 light blue on cyan. Band attributes are accepted on rows 10 to 13 alone, where
  // the logo's own remain allowed as well.
  const std::set<unsigned char> logo = {CYAN, WHITE, LGREY, DGREY, 0x7F, 0x78}, band = {LBLUE, 0x39, 0x3F, 0x38};
  std::set<unsigned char> band_seen;
  for (int row = 1; row <= 21; ++row)
    for (int col = 1; col <= 80; ++col) {
      // These two rows of twelve cells hold letters instead of blocks, so they are left out of the
      // logo rules and examined separately further down.
      const bool signature = (row == 18 || row == 19) && col >= 65 && col <= 76;
      const unsigned char ch = CH(img, col, row), attr = AT(img, col, row);
      if (signature || ch == ' ') continue;
      SCOPED_TRACE(testing::Message() << "column " << col << ", row " << row);
      EXPECT_NE(blocks.find(static_cast<char>(ch)), std::string::npos);
      const bool in_band = row >= 10 && row <= 13;
      EXPECT_TRUE(logo.count(attr) || (in_band && band.count(attr))) << "attribute " << int(attr);
      // A shade blends white or dark grey into light grey, nothing else.
      if (ch >= 0xB0 && ch <= 0xB2) { EXPECT_TRUE(attr == 0x7F || attr == 0x78) << "shade in attribute " << int(attr); }
      if (in_band && band.count(attr)) band_seen.insert(attr);
    }
  // The band runs the full width: its rows have no gap, and it shows at both edges.
  for (int row = 10; row <= 13; ++row) {
    for (int col = 1; col <= 80; ++col) EXPECT_NE(CH(img, col, row), ' ') << "column " << col << ", row " << row;
    EXPECT_TRUE(band.count(AT(img, 1, row)) && band.count(AT(img, 80, row))) << "row " << row;
  }
  // Nothing but band attributes was put into the set, so equal sizes mean that all four really
  // occur.
  EXPECT_EQ(band_seen.size(), band.size());

  const std::string handle = TEXT(img, 65, 18, 12), tag = TEXT(img, 65, 19, 12);
  EXPECT_NE(handle.find_first_not_of(' '), std::string::npos);
  for (int col = 65; col <= 76; ++col)
    if (CH(img, col, 18) != ' ') { EXPECT_TRUE(AT(img, col, 18) == LMAGENTA || AT(img, col, 18) == MAGENTA) << col; }
  const size_t open = tag.find('['), close = tag.find(']');
  ASSERT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << tag;
  EXPECT_EQ(AT(img, 65 + static_cast<int>(open), 19), RED);
  EXPECT_EQ(AT(img, 65 + static_cast<int>(close), 19), RED);
  EXPECT_NE(tag.find(KEPYR), std::string::npos);
  EXPECT_NE(tag.find("93"), std::string::npos);
  // With the twelve signature cells at columns 65 to 76, these two stretches of 64 and 4 make up
  // the full row, so the logo may not reach into rows 18 and 19.
  for (int row : {18, 19}) {
    EXPECT_EQ(TEXT(img, 1, row, 64), std::string(64, ' ')) << "row " << row;
    EXPECT_EQ(TEXT(img, 77, row, 4), std::string(4, ' ')) << "row " << row;
  }

  struct NAME_ROW { int row, first, last; };
  for (const NAME_ROW& n : {NAME_ROW{23, 24, 56}, NAME_ROW{24, 35, 46}}) {
    SCOPED_TRACE(testing::Message() << "row " << n.row);
    const std::string row = TEXT(img, 1, n.row, 80);
    const size_t first = row.find_first_not_of(' '), last = row.find_last_not_of(' ');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(first + 1, static_cast<size_t>(n.first));
    EXPECT_EQ(last + 1, static_cast<size_t>(n.last));
    for (size_t i = first; i <= last; ++i) {
      if (row[i] == ' ') continue;
      const unsigned char attr = AT(img, static_cast<int>(i) + 1, n.row);
      if (IS_WORD_START(row, i)) { EXPECT_EQ(attr, WHITE) << "column " << i + 1; }
      else EXPECT_TRUE(attr == LRED || attr == RED) << "column " << i + 1;
    }
  }
  for (int row : {20, 21, 22, 25}) EXPECT_TRUE(ROW_BLANK(img, row)) << "row " << row;
}

// --- the generator, run on small sources

std::string VALID_SOURCE(const std::string& legend_extra = "") {
  // The smallest source these tests expect to be accepted. Extra legend lines must bring their own
  // newline. The helpers below find the sections by searching for "\nchars\n" and "\ncolours\n",
  // so those headings have to stay alone on their lines.
  std::string source = "# a test image\nlegend\nblank = 07\nw = 0F\n" + legend_extra + "\nchars\n";
  for (int r = 0; r < 25; ++r) source += "|" + std::string(80, ' ') + "|\n";
  source += "colours\n";
  for (int r = 0; r < 25; ++r) source += "|" + std::string(80, ' ') + "|\n";
  return source;
}

// Replaces the text between the bars of one grid row (0-based) of a section.
std::string WITH_ROW(std::string source, const std::string& section, int row, const std::string& cells) {
  // Lands on the first grid row, just past the heading and its newline; the loop then skips one
  // line per row. The section must exist, as a failed search is not noticed. The length of the
  // cells is not checked, which lets the refusal tests build rows that are too narrow.
  size_t at = source.find("\n" + section + "\n") + section.size() + 2;
  for (int r = 0; r < row; ++r) at = source.find('\n', at) + 1;
  const size_t end = source.find('\n', at);
  return source.replace(at, end - at, "|" + cells + "|");
}

struct RUN_RESULT {
  // The exit code, or -1 if the command did not end normally. When the time limit runs out, the
  // timeout command itself exits with 124, so a hang cannot be mistaken for the generator's own
  // refusal code of 1.
  int status;
  std::string errors, output;
  bool output_exists;
};

RUN_RESULT RUN_GENERATOR(const std::string& source) {
  // The process number in the name keeps test programs running side by side out of each other's
  // files. Runs within one process reuse the directory one after the other, as it is removed at
  // the end of each.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("mkscreens_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path src = dir / "T.screen", out = dir / "out.cpp", err = dir / "err.txt";
  // A leftover output would make a refused source look as if it had produced one, so it is removed
  // before the run.
  std::filesystem::remove(out);
  // The stream is a temporary that closes at the end of this statement, so the source is
  // completely written before the command reads it.
  std::ofstream(src, std::ios::binary) << source;
  const std::string command = "timeout 20 '" MKSCREENS "' '" + out.string() + "' TESTSCREEN='" + src.string() +
                              "' </dev/null 2>'" + err.string() + "' >/dev/null";
  const int raw = std::system(command.c_str());
  RUN_RESULT result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", "", std::filesystem::exists(out)};
  std::stringstream errors, output;
  // Copying an empty file sets the stream's fail bit, which does no harm: a run without messages
  // just gives an empty string, and the stream is not written again.
  errors << std::ifstream(err).rdbuf();
  result.errors = errors.str();
  if (result.output_exists) {
    output << std::ifstream(out).rdbuf();
    result.output = output.str();
  }
  std::filesystem::remove_all(dir);
  return result;
}

TEST(ScreenGenerator, BuildsAValidSourceCellByCell) {
  // A row is 80 characters, not 80 bytes: the line piece takes three bytes in UTF-8, so "A", the
  // piece and 78 blanks are 82 bytes but still 80 cells.
  std::string source = WITH_ROW(VALID_SOURCE(), "chars", 1, "A\xE2\x94\x82" + std::string(78, ' '));  // "A│"
  source = WITH_ROW(source, "colours", 1, "ww" + std::string(78, ' '));
  const RUN_RESULT result = RUN_GENERATOR(source);
  ASSERT_EQ(result.status, 0) << result.errors;
  // Row 2 opens with 'A' and '│' (179) in white, then blanks in 07.
  EXPECT_NE(result.output.find("const unsigned char TESTSCREEN[TESTSCREEN_LENGTH]"), std::string::npos);
  const size_t row2 = result.output.find("0x41, 0x0F, 0xB3, 0x0F, 0x20, 0x07,");
  EXPECT_NE(row2, std::string::npos);
}

// A source whose screen rows 2-3 are drawn as pixels, from four text rows
// padded to 80 with black (160 when fine, two pixels per column).
std::string WITH_PIXELS(const std::string& source, const std::string& legend_extra,
                        const std::vector<std::string>& rows, bool fine = false) {
  std::string out = source;
  // Both insertions go directly before the chars heading, so the second one puts the grid after
  // the pixels line. The extra legend lines must come first, while the legend is still open.
  out.insert(out.find("\nchars\n") + 1, legend_extra + (fine ? "pixels 2-3 fine\n" : "pixels 2-3\n"));
  std::string grid;
  std::vector<std::string> padded = rows;
  // Two screen rows need four pixel rows, and missing ones are filled in as black. Longer lists
  // are kept as they are, which is how the case with five rows is made. A row must not be longer
  // than the width, or the padding count would wrap.
  padded.resize(std::max<size_t>(rows.size(), 4));
  const size_t width = fine ? 160 : 80;
  for (const std::string& row : padded) grid += "|" + row + std::string(width - row.size(), ' ') + "|\n";
  out.insert(out.find("\nchars\n") + 1, grid);
  return out;
}

// The first eight cells of screen row 3 in the generated array, as printed.
// The array prints each screen row as two lines of 40 cells: row 3 opens on
// the fifth line after the declaration.
std::string ROW_THREE_OPENING(const std::string& output) {
  std::istringstream lines(output.substr(output.find("TESTSCREEN[TESTSCREEN_LENGTH]")));
  std::string line;
  // Six reads: the declaration, two lines for each of rows 1 and 2, then the first line of row 3,
  // which stays in the variable.
  for (int i = 0; i < 6; ++i) std::getline(lines, line);
  // Four blanks of indent and eight cells of twelve characters, such as "0xDB, 0x0F, ", less the
  // blank after the last comma: 99 characters.
  return line.substr(0, 4 + 8 * 12 - 1);
}

// Each pair of pixels becomes the block and attribute that show it, chosen
// from the legend; pairs of black pixels leave the chars section's cell.
TEST(ScreenGenerator, DrawsPixelPairsAsHalfBlocks) {
  // Columns: white/white, white over light grey, light grey over white,
  // black over cyan, cyan over black, light blue over cyan, black/black.
  std::string source =
      WITH_PIXELS(VALID_SOURCE(), "S = 7F\nc = 03\nx = 39\n", {"", "", "wwg cB", "wgwc c"});
  // Column 7 is black in both pixel rows, so it must keep this white "A" from the chars section,
  // while columns 1 to 6 are left blank there for the pixels to fill.
  source = WITH_ROW(source, "chars", 2, std::string(6, ' ') + "A" + std::string(73, ' '));
  source = WITH_ROW(source, "colours", 2, std::string(6, ' ') + "w" + std::string(73, ' '));
  const RUN_RESULT result = RUN_GENERATOR(source);
  ASSERT_EQ(result.status, 0) << result.errors;
  // One attribute serves both orders of a pair. With 7F, white over light grey is the upper half
  // block DF and light grey over white the lower half block DC, because the block shows the text
  // colour and the rest of the cell the background.
  EXPECT_EQ(ROW_THREE_OPENING(result.output),
            "    0xDB, 0x0F, 0xDF, 0x7F, 0xDC, 0x7F, 0xDC, 0x03, 0xDF, 0x03, 0xDF, 0x39, 0x41, 0x0F, 0x20, 0x07,");
}

// With two pixels per column a cell may also split left from right, drawn
// as a left or right half block in the attribute that pairs the two sides.
TEST(ScreenGenerator, DrawsFinePixelsAsHalfBlocks) {
  // Columns: white beside light grey, black beside cyan, cyan beside black,
  // white over light grey, white alone, black.
  const std::string source =
      WITH_PIXELS(VALID_SOURCE(), "S = 7F\nc = 03\n", {"", "", "wg cc wwww", "wg cc ggww"}, true);
  const RUN_RESULT result = RUN_GENERATOR(source);
  ASSERT_EQ(result.status, 0) << result.errors;
  // Two characters of a pixel row make one cell. "wg" in both rows is a left half block DD in 7F,
  // " c" a right half block DE in 03, and "ww" above "gg" splits top from bottom as DF in 7F.
  EXPECT_EQ(ROW_THREE_OPENING(result.output),
            "    0xDD, 0x7F, 0xDE, 0x03, 0xDD, 0x03, 0xDF, 0x7F, 0xDB, 0x0F, 0x20, 0x07, 0x20, 0x07, 0x20, 0x07,");
}

TEST(ScreenGenerator, RefusesMalformedSources) {
  const std::string valid = VALID_SOURCE();
  std::string short_grid = valid;
  // Removes the first grid row of the chars section: 83 characters are two bars, 80 cells and the
  // newline. The search starts at the heading, and the added 1 keeps the newline before the row.
  short_grid.erase(short_grid.find("\n|", short_grid.find("\nchars\n")) + 1, 83);
  // Messages are compared as parts of the error text. Places in them count screen cells from 1, so
  // fine pixels at offsets 6 and 7 are reported as column 4.
  struct CASE {
    const char* what;
    std::string source;
    const char* message;
  } cases[] = {
      {"24 character rows", short_grid, "chars has 24 rows, expected 25"},
      {"a narrow row", WITH_ROW(valid, "chars", 4, std::string(79, ' ')), "chars row 5 has 79 cells between the bars, expected 80"},
      {"an unknown colour code", WITH_ROW(valid, "colours", 0, "q" + std::string(79, ' ')), "column 1: colour code 'q' is not in the legend"},
      {"a character outside code page 437", WITH_ROW(valid, "chars", 2, "\xE2\x82\xAC" + std::string(79, ' ')), "U+20AC has no code page 437 form"},
      {"a code page 437 character not allowed", WITH_ROW(valid, "chars", 2, " \xE2\x95\x94" + std::string(78, ' ')),
       "column 2: U+2554 (code page 437 byte 201) is not one of the characters"},
      {"a blinking attribute", VALID_SOURCE("k = 8F\n"), "attribute 8F sets the blink bit"},
      {"no blank attribute", std::string(valid).replace(valid.find("blank = 07\n"), 11, ""), "legend has no \"blank = HH\" line"},
      {"a missing section", valid.substr(0, valid.find("colours\n")), "needs the three sections"},
      {"a pixel pair no legend attribute shows", WITH_PIXELS(valid, "c = 03\n", {"", "", "   g", "   c"}),
       "pixels row 3 column 4: light grey over cyan: no legend attribute shows this pair"},
      {"a pixel drawn where the chars section draws", WITH_ROW(WITH_PIXELS(valid, "", {"", "     w"}), "chars", 1,
                                                               std::string(5, ' ') + "A" + std::string(74, ' ')),
       "pixels row 2 column 6: the chars section draws this cell too"},
      {"an unknown pixel colour", WITH_PIXELS(valid, "", {"", "  Q"}), "column 3: 'Q' is not a pixel colour"},
      {"fine pixels no legend attribute shows side by side", WITH_PIXELS(valid, "c = 03\n", {"", "", "      gc", "      gc"}, true),
       "pixels row 3 column 4: light grey left of cyan: no legend attribute shows this pair"},
      {"fine pixels split three to one", WITH_PIXELS(valid, "S = 7F\n", {"", "", "  ww", "  wg"}, true),
       "pixels row 3 column 2: the four pixels split neither top from bottom nor left from right"},
      {"fine pixel rows of one pixel per column",
       [&] { std::string narrow = WITH_PIXELS(valid, "", {}); return narrow.replace(narrow.find("pixels 2-3"), 10, "pixels 2-3 fine"); }(),
       "pixels row 1 has 80 pixels between the bars, expected 160"},
      {"too many pixel rows", WITH_PIXELS(valid, "", {"", "", "", "", ""}), "pixels has 5 rows, expected 4"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const RUN_RESULT result = RUN_GENERATOR(c.source);
    // Asking for exactly 1, and not just for failure, keeps a crash or a timeout from passing as a
    // refusal. The error must also name the source file, and no output may remain that a later
    // step could pick up.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("T.screen:"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    EXPECT_FALSE(result.output_exists);
  }
}

}  // namespace
