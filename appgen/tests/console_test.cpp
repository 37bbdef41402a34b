// The console over the in-memory backend: line input editing and echo, key
// wait, line output, the break, and the display kept up to date.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "backend.h"
#include "console.h"
#include "memory.h"

namespace {

// Drives the console by queueing keys in the memory backend, running one console call and then
// checking the SCREEN cells, the cursor and the keys left over. A program end arrives as a
// PROGRAM_END exception, which the helpers below turn into a plain status, so a test can go on
// after it. Screen, cursor, key queue and recall text are shared state: the fixture resets them
// before each test, and table tests that need a clean start reset again for each case. Within a
// case the cursor and attribute are set before the read, because echo starts from them.
constexpr int NOT_ENDED = -1;

// When the program ends during the read, line is empty: the characters typed before the break are
// dropped, so check status first.
struct READ_RESULT {
  std::string line;
  int status;  // NOT_ENDED unless the program ended during the read
};

READ_RESULT read_line() {
  unsigned char line[CONSOLE_LINE_MAX];
  try {
    // The returned length bounds the copy, so the buffer needs no terminator and may be filled to
    // its last byte.
    const int length = READLN(line);
    return {std::string(line, line + length), NOT_ENDED};
  } catch (const PROGRAM_END& end) {
    return {"", end.STATUS};
  }
}

// The -1 for a normal return cannot be confused with 255 or 101, the end statuses expected in
// these tests.
int wait_key() {
  try {
    WAIT_KEY();
    return NOT_ENDED;
  } catch (const PROGRAM_END& end) {
    return end.STATUS;
  }
}

// Row text from a column on, as far as the given length.
std::string text_at(int column, int row, int length) {
  const std::string text = MEMORY_ROW(row);
  // Columns count from 1 and the string from 0. The end is cut at the row's edge: column 78 with
  // length 6 gives the three cells 78 to 80.
  const int end = column - 1 + length < SCREEN_WIDTH ? column - 1 + length : SCREEN_WIDTH;
  return std::string(text.begin() + (column - 1), text.begin() + end);
}

// Fills every cell with a character of its row, in attribute 4Fh, so that
// scrolling and blanking show.
void fill_screen() {
  for (int i = 0; i < SCREEN_LENGTH; i += 2) {
    // A row takes 160 bytes, so row 1 is filled with A and row 25 with Y; the letters do not
    // repeat within one screen.
    SCREEN[i] = static_cast<unsigned char>('A' + (i / 160) % 26);
    SCREEN[i + 1] = 0x4F;
  }
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override { MEMORY_RESET(); }
};

TEST_F(Console, LineEditing) {
  struct CASE {
    const char* name;
    int column, row;
    std::string keys;
    std::string line;
    int end_column, end_row;
  };
  // In the wrap case six digits fill columns 75 to 80 of row 3 and four go to row 4, so Enter ends
  // on row 5. Literals such as "\x13" "d" are split because d would otherwise be read as a hex
  // digit. The zero byte is appended as its own string, since a C string would end at it.
  const CASE cases[] = {
      {"plain", 10, 3, "abc\r", "abc", 1, 4},
      {"empty line", 10, 3, "\r", "", 1, 4},
      {"wraps after column 80", 75, 3, "0123456789\r", "0123456789", 1, 5},
      {"Enter on row 25 stays on row 25", 1, 25, "x\r", "x", 1, 25},
      {"Backspace", 1, 1, "abc\bd\r", "abd", 1, 2},
      {"Ctrl-S as Backspace", 1, 1, "abc\x13" "d\r", "abd", 1, 2},
      {"Backspace on an empty line", 5, 1, "\b\x13" "ab\r", "ab", 1, 2},
      {"Esc removes all", 1, 1, "abc\x1bxy\r", "xy", 1, 2},
      {"Ctrl-A removes all", 1, 1, "abc\x01xy\r", "xy", 1, 2},
      {"codes 32 to 255 are kept", 1, 1, " ~\x7f\x80\xb0\xff\r", " ~\x7f\x80\xb0\xff", 1, 2},
      {"other controls ignored", 1, 1, std::string("a\x1a\x02\x03\t\n\x1f\x7", 8) + std::string(1, '\0') + "b\r",
       "ab", 1, 2},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    MEMORY_RESET();
    GOTOXY(c.column, c.row);
    MEMORY_KEYS(c.keys);
    READ_RESULT result = read_line();
    EXPECT_EQ(result.status, NOT_ENDED);
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(WHEREX(), c.end_column);
    EXPECT_EQ(WHEREY(), c.end_row);
    // An empty queue shows that the read went on to its Enter and did not stop at an earlier
    // control key.
    EXPECT_EQ(MEMORY_KEYS_LEFT(), 0);
  }
}

TEST_F(Console, ExtendedKeysAreIgnoredByTheLine) {
  MEMORY_KEY('a');
  for (int scan : {0x3B, 0x3D, 0x48, 0x4B, 0x53}) MEMORY_KEY(KEY_EXTENDED + scan);
  MEMORY_KEYS("b\r");
  READ_RESULT result = read_line();
  EXPECT_EQ(result.line, "ab");
  // Cells are zero after a reset, so the third one would differ if a scan code had been echoed.
  EXPECT_EQ(text_at(1, 1, 3), "ab" + std::string(1, '\0'));
}

TEST_F(Console, EchoAndRubOutUseTheTextAttribute) {
  fill_screen();
  TEXTATTR = 0x1E;
  GOTOXY(3, 2);
  MEMORY_KEYS("xyz\b\r");
  EXPECT_EQ(read_line().line, "xy");
  // The z in column 5 was replaced by a space in the text attribute; column 6 still has its
  // filler, so the rub-out touched one cell.
  EXPECT_EQ(text_at(1, 2, 6), "BBxy B");
  for (int column = 3; column <= 5; ++column) EXPECT_EQ(MEMORY_ATTR(column, 2), 0x1E) << column;
  EXPECT_EQ(MEMORY_ATTR(6, 2), 0x4F);
}

TEST_F(Console, The127thKeyIsIgnoredAndBackspaceRemovesThe126th) {
  std::string typed;
  for (int i = 0; i < CONSOLE_LINE_MAX; ++i) typed += static_cast<char>('a' + i % 26);
  MEMORY_KEYS(typed + "X");
  MEMORY_KEYS("\b\r");
  READ_RESULT result = read_line();
  EXPECT_EQ(result.line, typed.substr(0, CONSOLE_LINE_MAX - 1));
  // 126 cells from column 1: 80 on row 1, 46 on row 2, the last at column 46.
  EXPECT_EQ(MEMORY_ROW(1), typed.substr(0, 80));
  EXPECT_EQ(text_at(1, 2, 45), typed.substr(80, 45));
  EXPECT_EQ(MEMORY_CHAR(46, 2), ' ');
  // Zero also rules out an X that was echoed and then rubbed out, as that would leave a space
  // here.
  EXPECT_EQ(MEMORY_CHAR(47, 2), 0) << "the ignored key was echoed";
  EXPECT_EQ(WHEREY(), 3);
}

TEST_F(Console, BackspaceAfterAWrapStopsAtColumn1) {
  struct CASE {
    std::string keys;
    std::string line;
    std::string row6;  // columns 1 and 2 of the row the echo wrapped to
  };
  // From column 79, a and b fill row 5 while c and d land on row 6. The third Backspace takes b
  // out of the line, but the cursor stays at column 1 of row 6, which is where z then appears.
  const CASE cases[] = {
      {"abcd\b\b\b\r", "a", "  "},
      {"abcd\b\b\bz\r", "az", "z "},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.keys);
    MEMORY_RESET();
    GOTOXY(79, 5);
    MEMORY_KEYS(c.keys);
    EXPECT_EQ(read_line().line, c.line);
    EXPECT_EQ(text_at(79, 5, 2), "ab") << "the row above keeps its echo";
    EXPECT_EQ(text_at(1, 6, 2), c.row6);
    EXPECT_EQ(WHEREY(), 7);
  }
}

TEST_F(Console, ScrollingPastRow25) {
  struct CASE {
    const char* name;
    int column, row;
    std::string keys;
    int scrolls;
    struct CELL {
      int column, row;
      char ch;
    } echo[2];
  };
  // In the second case y fills the last cell, so the wrap scrolls once and Enter again, moving the
  // echo from row 25 to 23. A case with one echoed character lists its cell twice to fill the
  // array.
  const CASE cases[] = {
      {"Enter on row 25", 79, 25, "x\r", 1, {{79, 24, 'x'}, {79, 24, 'x'}}},
      {"echo fills column 80 of row 25, then Enter", 79, 25, "xy\r", 2, {{79, 23, 'x'}, {80, 23, 'y'}}},
      {"wrap from row 24 does not scroll", 80, 24, "xy\r", 1, {{80, 23, 'x'}, {1, 24, 'y'}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    MEMORY_RESET();
    fill_screen();
    TEXTATTR = 0x1E;
    GOTOXY(c.column, c.row);
    MEMORY_KEYS(c.keys);
    read_line();
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(WHEREY(), 25);
    for (int row = 1; row <= SCREEN_DEPTH; ++row) {
      if (row <= SCREEN_DEPTH - c.scrolls) {
        // Column 40 lies clear of the echoes, so it shows the filler moved up: after two scrolls
        // row 1 holds C, the letter of row 3.
        EXPECT_EQ(MEMORY_CHAR(40, row), 'A' + row - 1 + c.scrolls) << row;
        EXPECT_EQ(MEMORY_ATTR(40, row), 0x4F) << row;
        continue;
      }
      // Rows scrolled in are blank in the current text attribute, not in the 4Fh of the rows above
      // them.
      EXPECT_EQ(MEMORY_ROW(row), std::string(80, ' ')) << row;
      for (int column = 1; column <= SCREEN_WIDTH; ++column)
        ASSERT_EQ(MEMORY_ATTR(column, row), 0x1E) << column << "," << row;
    }
    for (const auto& cell : c.echo) {
      EXPECT_EQ(MEMORY_CHAR(cell.column, cell.row), cell.ch) << cell.column << "," << cell.row;
      EXPECT_EQ(MEMORY_ATTR(cell.column, cell.row), 0x1E) << cell.column << "," << cell.row;
    }
  }
}

TEST_F(Console, RecallOfEarlierText) {
  struct CASE {
    const char* name;
    std::string first;  // the line before, with its Enter
    std::string keys;
    std::string line;
  };
  // Typing overwrites the earlier text in place and Backspace steps back without erasing it: after
  // hello, typing ab and two Backspaces leaves abllo to recall. Enter cuts the text at the cursor,
  // so abcdef with three Backspaces leaves abc.
  const CASE cases[] = {
      {"Ctrl-F re-enters the previous line", "hello\r", "\x06\r", "hello"},
      {"Ctrl-D re-enters one character each", "hello\r", "\x04\x04\r", "he"},
      {"recall continues at the current place", "hello\r", "HE\x06\r", "HEllo"},
      {"recall stops at the end of the earlier text", "hello\r", "\x06\x06\x04!\r", "hello!"},
      {"nothing to recall on a first line", "", "\x04\x06x\r", "x"},
      {"nothing to recall after an empty line", "abc\b\b\b\r", "\x06y\r", "y"},
      {"characters just removed with Backspace", "ab\r", "wxyz\b\b\x06\r", "wxyz"},
      {"characters just removed with Esc", "", "abc\x1b\x04\x04\r", "ab"},
      {"typing over the earlier text replaces it", "hello\r", "ab\b\b\x06\r", "abllo"},
      {"the earlier line is the line as entered", "abcdef\b\b\b\r", "\x06\r", "abc"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    MEMORY_RESET();
    MEMORY_KEYS(c.first);
    // Without a first line there is no Enter queued, so the read is skipped.
    if (!c.first.empty()) read_line();
    GOTOXY(5, 10);
    MEMORY_KEYS(c.keys);
    READ_RESULT result = read_line();
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(text_at(5, 10, static_cast<int>(c.line.size())), c.line) << "recalled text is echoed";
  }
}

TEST_F(Console, RecallHonoursTheLineLimit) {
  std::string full(CONSOLE_LINE_MAX, 'q');
  MEMORY_KEYS(full + "\r");
  read_line();
  // Recall fills the line to its limit, so the Z has no room and is dropped.
  MEMORY_KEYS("\x06Z\r");
  EXPECT_EQ(read_line().line, full);
}

TEST_F(Console, TypeAheadWaitsForTheNextRead) {
  MEMORY_KEYS("one\rtwo\r");
  GOTOXY(10, 5);
  EXPECT_EQ(read_line().line, "one");
  EXPECT_EQ(MEMORY_KEYS_LEFT(), 4);
  GOTOXY(20, 7);
  EXPECT_EQ(read_line().line, "two");
  const std::vector<std::pair<int, int>> positions = {{10, 5}, {20, 7}};
  // One position is recorded for each read, not for each key: eight keys were taken but two
  // entries are expected.
  EXPECT_EQ(MEMORY_READ_POSITIONS(), positions);
}

// Ctrl-Break, or input gone, at a line or key prompt: "^C" at the cursor,
// a line end, status 255.
TEST_F(Console, BreakEndsTheProgram) {
  struct CASE {
    const char* name;
    bool line_prompt;
    int key;
    int column, row;
    std::string typed;
    int caret_column, caret_row, end_row;
  };
  // In the last case ^ goes to column 80 of row 25 and the wrap scrolls it to row 24; C follows on
  // row 25, and the line end scrolls both again, to rows 23 and 24.
  const CASE cases[] = {
      {"Ctrl-Break in a line", true, KEY_BREAK, 10, 4, "ab", 12, 4, 5},
      {"input gone in a line", true, KEY_END, 10, 4, "ab", 12, 4, 5},
      {"Ctrl-Break at a key wait", false, KEY_BREAK, 21, 12, "", 21, 12, 13},
      {"input gone at a key wait", false, KEY_END, 21, 12, "", 21, 12, 13},
      {"echo wraps from column 80", true, KEY_BREAK, 79, 3, "a", 80, 3, 5},
      {"on row 25 the screen scrolls twice", true, KEY_BREAK, 80, 25, "", 80, 23, 25},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    MEMORY_RESET();
    GOTOXY(c.column, c.row);
    MEMORY_KEYS(c.typed);
    MEMORY_KEY(c.key);
    // These keys would complete the prompt normally if the break were ignored, so the failure
    // would show as NOT_ENDED.
    MEMORY_KEYS("left\r");
    int status = c.line_prompt ? read_line().status : wait_key();
    EXPECT_EQ(status, 255);
    bool wraps = c.caret_column == SCREEN_WIDTH;
    EXPECT_EQ(MEMORY_CHAR(c.caret_column, c.caret_row), '^');
    EXPECT_EQ(MEMORY_CHAR(wraps ? 1 : c.caret_column + 1, wraps ? c.caret_row + 1 : c.caret_row), 'C');
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(WHEREY(), c.end_row);
    EXPECT_EQ(std::memcmp(MEMORY_SHOWN().SCREEN_CELLS, SCREEN, SCREEN_LENGTH), 0) << "the end is shown";
    EXPECT_EQ(MEMORY_SHOWN().ROW, c.end_row);
  }
}

TEST_F(Console, WaitKeyTakesOneKeyWhole) {
  // Enter, Esc, a zero code and extended keys each count as one key here, without the meaning they
  // have in a line.
  const int keys[] = {'x', '\r', 27, 0, KEY_EXTENDED + 0x3B, KEY_EXTENDED + 0x50};
  for (int key : keys) {
    SCOPED_TRACE(key);
    MEMORY_RESET();
    GOTOXY(21, 12);
    MEMORY_KEY(key);
    MEMORY_KEYS("1\r");
    EXPECT_EQ(wait_key(), NOT_ENDED);
    EXPECT_EQ(MEMORY_KEYS_LEFT(), 2);
    EXPECT_EQ(MEMORY_CHAR(21, 12), 0) << "a key wait echoes nothing";
    EXPECT_EQ(WHEREX(), 21);
    EXPECT_EQ(WHEREY(), 12);
    // The next read gets exactly what was queued after the key, so no part of an extended key is
    // left behind.
    EXPECT_EQ(read_line().line, "1");
  }
}

TEST_F(Console, WritelnClrscrAndGotoxy) {
  fill_screen();
  TEXTATTR = 0x1E;
  CLRSCR();
  EXPECT_EQ(WHEREX(), 1);
  EXPECT_EQ(WHEREY(), 1);
  for (int row = 1; row <= SCREEN_DEPTH; ++row) {
    EXPECT_EQ(MEMORY_ROW(row), std::string(80, ' ')) << row;
    EXPECT_EQ(MEMORY_ATTR(80, row), 0x1E) << row;
  }

  WRITELN("Hello");
  EXPECT_EQ(text_at(1, 1, 6), "Hello ");
  EXPECT_EQ(MEMORY_ATTR(5, 1), 0x1E);
  EXPECT_EQ(WHEREX(), 1);
  EXPECT_EQ(WHEREY(), 2);

  GOTOXY(78, 25);
  WRITELN("abcd");  // wraps, scrolls on its last character's row, then again at the line end
  // The letters abc fill columns 78 to 80 of row 25 and are scrolled twice, to row 23; d is
  // scrolled once, to row 24.
  EXPECT_EQ(text_at(78, 23, 3), "abc");
  EXPECT_EQ(text_at(1, 24, 2), "d ");
  EXPECT_EQ(WHEREX(), 1);
  EXPECT_EQ(WHEREY(), 25);

  const int off_screen[][2] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}};
  // A position off the screen is ignored as a whole, not clamped: with column 0 and row 5 the row
  // does not change either.
  GOTOXY(7, 8);
  for (const auto& place : off_screen) {
    GOTOXY(place[0], place[1]);
    EXPECT_EQ(WHEREX(), 7);
    EXPECT_EQ(WHEREY(), 8);
  }
  GOTOXY(80, 25);
  EXPECT_EQ(WHEREX(), 80);
  EXPECT_EQ(WHEREY(), 25);
}

// The program copies images into SCREEN itself; the next console operation
// must show them before it waits for a key.
TEST_F(Console, TheDisplayIsUpToDateAtEveryKeyWait) {
  CONSOLE_START();
  EXPECT_EQ(MEMORY_STARTS(), 1);
  fill_screen();
  GOTOXY(21, 12);
  fill_screen();
  // This write follows the last cursor move, so WAIT_KEY itself has to bring the display up to
  // date.
  SCREEN[0] = '*';
  MEMORY_KEYS("k");
  WAIT_KEY();
  SCREEN[2] = '*';
  // The keys mix echo, rub-out, recall and ignored codes, so the waits after keys that draw
  // nothing are covered too.
  MEMORY_KEYS("ab\b\x06\x1a");
  MEMORY_KEY(KEY_EXTENDED + 0x48);
  MEMORY_KEYS("\x1b\r");
  read_line();
  EXPECT_EQ(MEMORY_STALE_WAITS(), 0);
  EXPECT_EQ(std::memcmp(MEMORY_SHOWN().SCREEN_CELLS, SCREEN, SCREEN_LENGTH), 0);
  EXPECT_EQ(MEMORY_SHOWN().COLUMN, WHEREX());
  EXPECT_EQ(MEMORY_SHOWN().ROW, WHEREY());
}

TEST_F(Console, HaltAndSignals) {
  HOLD_SIGNALS();
  EXPECT_TRUE(MEMORY_SIGNALS_HELD());
  RELEASE_SIGNALS();
  EXPECT_FALSE(MEMORY_SIGNALS_HELD());
  try {
    HALT(101);
    // Reached only if HALT returns; it is expected to leave by throwing, with its argument as the
    // status.
    ADD_FAILURE() << "HALT returned";
  } catch (const PROGRAM_END& end) {
    EXPECT_EQ(end.STATUS, 101);
  }
}

}  // namespace
