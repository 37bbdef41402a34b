// The field kinds and the answer string, on the in-memory console.
#include <cstring>

#include "fields.h"
#include "logic_test_support.h"

namespace {

using FieldTest = LogicTest;

// One typed line against a pair of text bounds. The lower bound is inclusive with AT_LEAST and
// exclusive with GREATER_THAN, the upper one is inclusive; accepted tells whether that first line
// ends the field.
struct RANGE_CASE {
  const char* lower;
  LOWER_TEST test;
  const char* upper;
  std::string typed;
  bool accepted;
};

// "1" passes every bound below, so a refused answer is followed by it.
constexpr const char* FALLBACK = "1";

// Bounds compare as text, not as numbers. Against "99", "100" passes because '1' sorts before '9',
// while "990" fails as "99" with more behind it and "9a" because 'a' sorts after '9'. "00" is
// above an exclusive "0" only by being longer.
const RANGE_CASE RANGE_CASES[] = {
    {"0", AT_LEAST, "99", "", false},
    {"0", AT_LEAST, "99", "0", true},
    {"0", AT_LEAST, "99", "00", true},
    {"0", AT_LEAST, "99", "5", true},
    {"0", AT_LEAST, "99", "9", true},
    {"0", AT_LEAST, "99", "99", true},
    {"0", AT_LEAST, "99", "100", true},
    {"0", AT_LEAST, "99", "1000", true},
    {"0", AT_LEAST, "99", "5x", true},
    {"0", AT_LEAST, "99", "9!", true},
    {"0", AT_LEAST, "99", "5 years", true},
    {"0", AT_LEAST, "99", "990", false},
    {"0", AT_LEAST, "99", "999", false},
    {"0", AT_LEAST, "99", "9a", false},
    {"0", AT_LEAST, "99", "abc", false},
    {"0", AT_LEAST, "99", " 5", false},
    {"0", AT_LEAST, "99", "-1", false},
    {"0", AT_LEAST, "99", "\xC8" "5", false},
    {"1", AT_LEAST, "99", "0", false},
    {"1", AT_LEAST, "99", "00", false},
    {"1", AT_LEAST, "99", "05", false},
    {"1", AT_LEAST, "99", "0.5", false},
    {"1", AT_LEAST, "99", "1", true},
    {"1", AT_LEAST, "99", "100", true},
    {"1", AT_LEAST, "99", "999", false},
    {"0", GREATER_THAN, "99", "", false},
    {"0", GREATER_THAN, "99", "0", false},
    {"0", GREATER_THAN, "99", "00", true},
    {"0", GREATER_THAN, "99", "05", true},
    {"0", GREATER_THAN, "99", "0.5", true},
    {"0", GREATER_THAN, "99", "100", true},
    {"0", GREATER_THAN, "99", "999", false},
    {"0", AT_LEAST, "99999", "123456", true},
    {"0", AT_LEAST, "99999", "99999", true},
    {"0", AT_LEAST, "99999", "999999", false},
    {"0", AT_LEAST, "9999", "10000", true},
    {"0", AT_LEAST, "9999", "9999", true},
    {"0", AT_LEAST, "9999", "99990", false},
};

TEST_F(FieldTest, RangeFieldsFollowTheTextOrder) {
  for (const RANGE_CASE& c : RANGE_CASES) {
    SCOPED_TRACE("typed \"" + c.typed + "\" against " + (c.test == AT_LEAST ? ">= " : "> ") +
                 c.lower + " .. <= " + c.upper);
    // An accepted case leaves the fallback line unread; without the reset the next case would read
    // it as its own answer.
    MEMORY_RESET();
    MEMORY_KEYS(TYPED({c.typed, FALLBACK}));
    // No case types this text, so the check below passes only if the field really stored the line.
    ANSWER answer = LITERAL("untouched");
    EXPECT_EQ(RUN([&] { RANGE_FIELD(36, 6, answer, c.lower, c.test, c.upper); }), RETURNED);
    EXPECT_EQ(TEXT(answer), c.accepted ? c.typed : FALLBACK);
    // A refused line is asked for again at the same box, so the position appears twice.
    POSITIONS expected(c.accepted ? 1 : 2, {36, 6});
    EXPECT_EQ(MEMORY_READ_POSITIONS(), expected);
    // The two keys left are the fallback's "1" and its Enter.
    EXPECT_EQ(MEMORY_KEYS_LEFT(), c.accepted ? 2 : 0);
  }
}

TEST_F(FieldTest, TextOrderIsUnsignedAndShorterIsLesser) {
  auto order = [](const char* a, const char* b) {
    return TEXT_ORDER(reinterpret_cast<const unsigned char*>(a), static_cast<int>(std::strlen(a)),
                      reinterpret_cast<const unsigned char*>(b), static_cast<int>(std::strlen(b)));
  };
  EXPECT_EQ(order("99", "99"), 0);
  EXPECT_EQ(order("", ""), 0);
  EXPECT_LT(order("", "0"), 0);
  EXPECT_LT(order("9", "99"), 0);
  EXPECT_GT(order("999", "99"), 0);
  EXPECT_LT(order("100", "99"), 0);
  // With signed characters 0x80 would be negative and sort below '9'; this pair and the next hold
  // the comparison to unsigned bytes.
  EXPECT_GT(order("\x80", "9"), 0);
  EXPECT_LT(order("9", "\xFF"), 0);
}

struct YES_NO_CASE {
  std::string typed;
  unsigned char answer;  // 0: asked again
};

// The stored character keeps the case it was typed in. A leading blank is not skipped, so " y" is
// refused although a valid letter follows.
const YES_NO_CASE YES_NO_CASES[] = {
    {"yes", 'y'}, {"No", 'N'}, {"Y", 'Y'}, {"n", 'n'}, {" y", 0}, {"x", 0}, {"", 0},
};

TEST_F(FieldTest, YesNoFieldTakesTheFirstCharacter) {
  for (const YES_NO_CASE& c : YES_NO_CASES) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    MEMORY_RESET();
    MEMORY_KEYS(TYPED({c.typed, "n"}));
    unsigned char answer = 0;
    EXPECT_EQ(RUN([&] { YES_NO_FIELD(61, 4, answer); }), RETURNED);
    EXPECT_EQ(answer, c.answer ? c.answer : 'n');
    POSITIONS expected(c.answer ? 1 : 2, {61, 4});
    EXPECT_EQ(MEMORY_READ_POSITIONS(), expected);
  }
}

TEST_F(FieldTest, FreeTextTakesTheWholeLineAtItsBox) {
  MEMORY_KEYS(TYPED({"  spaced out  ", ""}));
  ANSWER first = LITERAL("old"), second = LITERAL("old");
  EXPECT_EQ(RUN([&] {
              FREE_TEXT_FIELD(11, 4, first);
              // The second line is empty and must still replace "old": unlike a range field, free
              // text has no refused answer here.
              FREE_TEXT_FIELD(4, 24, second);
            }),
            RETURNED);
  EXPECT_EQ(TEXT(first), "  spaced out  ");
  EXPECT_EQ(TEXT(second), "");
  EXPECT_EQ(MEMORY_READ_POSITIONS(), (POSITIONS{{11, 4}, {4, 24}}));
}

TEST_F(FieldTest, LabelledAnswerAndClearing) {
  ANSWER answer = LITERAL("5");
  // The label and the optional suffix are put around the answer in place, so an empty answer
  // leaves the bare label.
  LABELLED_ANSWER(answer, "ANSi experience: ", " years");
  EXPECT_EQ(TEXT(answer), "ANSi experience: 5 years");
  answer = LITERAL("");
  LABELLED_ANSWER(answer, "Handle: ");
  EXPECT_EQ(TEXT(answer), "Handle: ");
  CLEAR_ANSWER(answer);
  EXPECT_EQ(answer.LENGTH, 0);
}

TEST_F(FieldTest, AnswerStringsKeepTheFirst255Characters) {
  std::string long_text;
  for (int i = 0; i < 300; i++) long_text += static_cast<char>('a' + i % 26);
  ANSWER answer = LITERAL(long_text.c_str());
  EXPECT_EQ(TEXT(answer), long_text.substr(0, 255));

  // The label's 7 characters, 250 of text and 6 of suffix make 263. The cut at 255 therefore
  // leaves 248 characters of the text and nothing of " years".
  ANSWER typed = LITERAL(long_text.substr(0, 250).c_str());
  LABELLED_ANSWER(typed, "Label: ", " years");
  EXPECT_EQ(TEXT(typed), ("Label: " + long_text).substr(0, 255));

  // The string is already full, so appending must neither grow nor wrap the length.
  APPEND(typed, "more");
  EXPECT_EQ(typed.LENGTH, 255);
  EXPECT_TRUE(EQUALS(LITERAL("4"), "4"));
  EXPECT_FALSE(EQUALS(LITERAL("4x"), "4"));
}

}  // namespace
