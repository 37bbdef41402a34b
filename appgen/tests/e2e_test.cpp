// appgen itself on a pseudo-terminal, read back through a terminal emulator:
// title, selection, rejected answers, farewell, break, signals and sizes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "pty_harness.h"
#include "screens.h"

// Runs appgen on a pseudo-terminal and plays its user: wait until a screen stands with the cursor
// in place, send keys, then check how the process ended. The tests share one run, which start
// fills and TearDown stops. Waiting before each answer matters, since the checks read the emulated
// screen and would otherwise see an older one. Positions are column first, then row, counted from
// 1.
struct AppgenTest : ::testing::Test {
  PTYRUN run;
  void start(int columns = 80, int rows = 25) {
    PTYSTART start;
    start.program = APPGEN_PATH;
    start.columns = columns;
    start.rows = rows;
    ASSERT_TRUE(PTY_START(run, start));
  }
  testing::AssertionResult title() { return PTY_WAIT_SHOWS(run, INTROSCREEN, {}, 21, 12); }
  testing::AssertionResult selection() { return PTY_WAIT_SHOWS(run, SELECTSCREEN, {}, 45, 20); }
  // Besides the status, the terminal's settings must be back to those taken before the start.
  void expect_exit(int status) {
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), status);
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
  }
  void expect_no_files() { EXPECT_TRUE(PTY_FILES(run).empty()); }
  void TearDown() override { PTY_STOP(run); }
};

TEST_F(AppgenTest, TitleThenSelectionThenFarewell) {
  start();
  ASSERT_TRUE(title());
  PTY_SEND(run, "x");
  ASSERT_TRUE(selection());
  PTY_SEND(run, "4\r");
  EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 1, "What!? You're not going to apply!? Oh well..."));
  expect_exit(0);
  EXPECT_TRUE(CURSOR_AT(run.view, 1, 2));
  // The farewell ends at column 45; columns 47 to 80 are the 34 checked here.
  EXPECT_EQ(VIEW_TEXT(run.view, 47, 1, 34), std::string(34, ' '));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(VIEW_TEXT(run.view, 1, row, 80), std::string(80, ' ')) << row;
  expect_no_files();
}

// A key without a character of its own, or with one the code page lacks,
// goes on from the title whole: nothing of it reaches the selection box.
// In the box itself such a key is ignored.
TEST_F(AppgenTest, ExtendedKeyOnTheTitleLeavesNothingInTheBox) {
  const struct {
    const char* name;
    const char* bytes;
  } keys[] = {{"F5", "\x1b[15~"}, {"Alt-x", "\x1bx"}, {"euro sign", "€"}, {"CJK character", "日"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    start();
    ASSERT_TRUE(title());
    PTY_SEND(run, k.bytes);
    ASSERT_TRUE(selection());
    // The key sits between "1" and Enter, so the artist form appears only if the box ignored it.
    PTY_SEND(run, std::string("1") + k.bytes + "\r");
    EXPECT_TRUE(PTY_WAIT_SHOWS(run, ARTSCREEN, {}, 11, 4));
    PTY_SEND(run, "\x03");
    expect_exit(255);
    PTY_STOP(run);
    // Each key gets a fresh process and view.
    run = PTYRUN{};
  }
}

TEST_F(AppgenTest, RejectedAnswersRedrawTheSelection) {
  start();
  ASSERT_TRUE(title());
  PTY_SEND(run, " ");
  ASSERT_TRUE(selection());
  for (const char* answer : {"0", "5", "11", "1x", "4x", " 1", ""}) {
    SCOPED_TRACE(answer);
    const std::string typed = answer;
    PTY_SEND(run, typed);
    // Waits for the echo and the cursor behind it, so that the check after Enter can't be met by
    // the box as it stood before typing.
    ASSERT_TRUE(PTY_WAIT(run, [&](const TERMVIEW& v) {
      return VIEW_TEXT(v, 45, 20, static_cast<int>(typed.size())) == typed &&
             CURSOR_AT(v, 45 + static_cast<int>(typed.size()), 20);
    }));
    PTY_SEND(run, "\r");
    EXPECT_TRUE(selection());
  }
  PTY_SEND(run, "4\r");
  expect_exit(0);
  expect_no_files();
}

TEST_F(AppgenTest, CtrlCAtTheSelectionEchoesAndEnds) {
  start();
  ASSERT_TRUE(title());
  PTY_SEND(run, "\r");
  ASSERT_TRUE(selection());
  PTY_SEND(run, "\x03");
  EXPECT_TRUE(PTY_WAIT_TEXT(run, 45, 20, "^C"));
  expect_exit(255);
  // The cursor moves to the start of the row below the box.
  EXPECT_TRUE(CURSOR_AT(run.view, 1, 21));
  expect_no_files();
}

TEST_F(AppgenTest, ResizeRepaintsTheWholeScreen) {
  start();
  ASSERT_TRUE(title());
  PTY_SEND(run, "x");
  ASSERT_TRUE(selection());
  PTY_SEND(run, "12");
  ASSERT_TRUE(PTY_WAIT_TEXT(run, 45, 20, "12"));
  // Clears the emulator's picture behind the program's back: only a complete repaint brings it
  // back, typed digits included.
  VIEW_FEED(run.view, "\x1b[2J", 4);
  PTY_RESIZE(run, 90, 30);
  EXPECT_TRUE(PTY_WAIT_SHOWS(run, SELECTSCREEN, {{45, 20, "12"}}, 47, 20));
  PTY_SEND(run, "\x03");
  expect_exit(255);
}

TEST_F(AppgenTest, TooSmallTerminalWaitsForRoom) {
  start(60, 20);
  ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 1, "Please enlarge the terminal to at least 80x25."));
  // The key is kept while the size message stands, so enlarging leads straight on to the
  // selection.
  PTY_SEND(run, "x");  // waits with the title
  PTY_RESIZE(run, 80, 25);
  EXPECT_TRUE(selection());
  PTY_SEND(run, "4\r");
  expect_exit(0);
}

TEST_F(AppgenTest, TerminateMidRunRestoresTheTerminal) {
  start();
  ASSERT_TRUE(title());
  PTY_SEND(run, "x");
  ASSERT_TRUE(selection());
  PTY_SIGNAL(run, SIGTERM);
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  // Ended by the signal itself, not by an exit status, yet with the settings restored.
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
  EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
  EXPECT_TRUE(SHOWS(run.view, SELECTSCREEN));
  expect_no_files();
}
