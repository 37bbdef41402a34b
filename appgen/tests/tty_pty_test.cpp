// The terminal backend on a real pty, driven through a small program that
// logs every key it gets ("key N" on rows 3-22, the next row's cursor at
// column 1): raw mode, keys, signals, sizes, and the terminal handed back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "test_support.h"

static std::string key_line(int key) {
  std::string line = "key " + std::to_string(key);
  line.resize(14, ' ');
  return line;
}

struct ProbeTest : ::testing::Test {
  PTYRUN run;
  void start(int columns = 80, int rows = 25, bool piped = false, bool wait_picture = true) {
    PTYSTART start;
    start.program = PROBE_PATH;
    start.columns = columns;
    start.rows = rows;
    start.piped_input = piped;
    ASSERT_TRUE(PTY_START(run, start));
    if (wait_picture) {
      ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 1, "PROBE"));
      ASSERT_TRUE(PTY_WAIT_CURSOR(run, 21, 12));
    }
  }
  bool picture_shown() {
    return PTY_WAIT(run, [](const TERMVIEW& view) {
      return VIEW_TEXT(view, 1, 1, 5) == "PROBE" && VIEW_TEXT(view, 1, 2, 5) == "☺♥⌂█é" &&
             VIEW_TEXT(view, 80, 25, 1) == "Z";
    });
  }
  void TearDown() override { PTY_STOP(run); }
};

TEST_F(ProbeTest, RawWhileRunningAndSettingsRestoredExactlyAtTheEnd) {
  start();
  ASSERT_TRUE(picture_shown());
  const VIEWCELL probe = VIEW_CELL(run.view, 1, 1);
  EXPECT_EQ(probe.fg, 11);  // yellow: CGA brown 6 is ANSI 3, bright
  EXPECT_EQ(probe.bg, 4);   // blue: CGA 1 is ANSI 4
  const struct termios raw = PTY_SETTINGS(run);
  EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR | ISTRIP));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);

  PTY_SEND(run, "q");
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
  // The last screen stays and the cursor stands where the program left it.
  EXPECT_TRUE(picture_shown());
  EXPECT_EQ(VIEW_TEXT(run.view, 1, 3, 14), key_line('q'));
  int column = 0, row = 0;
  VIEW_CURSOR(run.view, column, row);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 4);
  // Autowrap is back on: a character past column 80 of row 25 scrolls.
  VIEW_FEED(run.view, "\x1b[25;80HXY", 10);
  EXPECT_EQ(VIEW_TEXT(run.view, 1, 25, 1), "Y");
}

TEST_F(ProbeTest, KeysArriveDecoded) {
  start();
  const struct {
    const char* bytes;
    int key;
  } keys[] = {
      {"a", 'a'},         {"\r\n", 13},        {"\n", 13},          {"\x7f", 8},
      {"\b", 8},          {"é", 130},          {"\x1b[A", 256 + 72}, {"\x1bOP", 256 + 59},
      {"\x1b", 27},       {"\x13", 19},        {"\x11", 17},        {"\x1a", 26},
      {"\x1c", 28},       {"\x04", 4},         {"~", '~'},
  };
  int row = 3;
  for (const auto& k : keys) {
    PTY_SEND(run, k.bytes);
    EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, row, key_line(k.key))) << "sent " << k.bytes;
    ++row;
  }
  // Nothing more came of them (CR LF was one key): the next row is still blank.
  EXPECT_EQ(VIEW_TEXT(run.view, 1, row, 14), std::string(14, ' '));
  PTY_SEND(run, "\x03");
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
}

TEST_F(ProbeTest, OutsideInterruptIsABreak) {
  start();
  PTY_SIGNAL(run, SIGINT);
  EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 3, key_line(0x1000)));
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
}

TEST_F(ProbeTest, EndingSignalsRestoreTheTerminalThenEndAsThatSignal) {
  for (int sig : ENDING_SIGNALS()) {
    SCOPED_TRACE(SIGNAL_NAME(sig));
    start();
    PTY_SIGNAL(run, sig);
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), sig);
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    EXPECT_TRUE(picture_shown());
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

TEST_F(ProbeTest, CrashesRestoreTheTerminal) {
  for (bool fault : {false, true}) {
    SCOPED_TRACE(fault ? "fault" : "SIGSEGV from outside");
    start();
    if (fault)
      PTY_SEND(run, "c");
    else
      PTY_SIGNAL(run, SIGSEGV);
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    // Killed by the fault, or ended by a sanitizer's report of it.
    if (WIFSIGNALED(run.status))
      EXPECT_TRUE(WTERMSIG(run.status) == SIGSEGV || WTERMSIG(run.status) == SIGABRT) << WTERMSIG(run.status);
    else
      EXPECT_NE(WEXITSTATUS(run.status), 0);
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

TEST_F(ProbeTest, HeldSignalsWaitForTheRelease) {
  for (int sig : ENDING_SIGNALS()) {
    SCOPED_TRACE(SIGNAL_NAME(sig));
    start();
    PTY_SEND(run, "h");
    ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 3, key_line('h')));
    PTY_SIGNAL(run, sig);
    PTY_SEND(run, "x");  // still served: the signal waits
    EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 4, key_line('x')));
    EXPECT_FALSE(run.exited);
    PTY_SEND(run, "r");
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), sig);
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

// SIGPIPE and SIGXFSZ from outside change nothing: a write's own error
// reports what they stand for.
TEST_F(ProbeTest, PipeAndFileSizeSignalsAreIgnored) {
  start();
  PTY_SIGNAL(run, SIGPIPE);
  PTY_SIGNAL(run, SIGXFSZ);
  PTY_SEND(run, "x");
  EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 3, key_line('x')));
  PTY_SEND(run, "q");
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
}

// Over a remote link the bytes of one key may come apart: the rest of a
// sequence within the Esc timeout still makes one key, and so does an Esc
// with a letter (Alt with it). Sent three quarters of the timeout apart:
// before that bound was chosen, these came out as Esc and then the rest.
TEST_F(ProbeTest, AKeySplitWithinTheEscTimeoutStaysOneKey) {
  start();
  const struct {
    const char* name;
    const char* rest;
    int key;
  } cases[] = {{"cursor up", "[A", 256 + 72}, {"F1", "OP", 256 + 59}, {"Alt-x", "x", 256 + 45}};
  int row = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PTY_SEND(run, "\x1b");
    usleep(ESC_TIMEOUT_MS * 3 / 4 * 1000);
    PTY_SEND(run, c.rest);
    EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, row, key_line(c.key)));
    ++row;
  }
  EXPECT_EQ(VIEW_TEXT(run.view, 1, row, 14), std::string(14, ' '));  // nothing more came of them
  PTY_SEND(run, "q");
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
}

TEST_F(ProbeTest, ResizeAndContinueRepaintEverything) {
  start();
  const struct {
    const char* name;
    int sig;  // 0: a resize
  } cases[] = {{"resize", 0}, {"continue", SIGCONT}, {"stop refused", SIGTSTP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VIEW_FEED(run.view, "\x1b[2J", 4);  // forget what the terminal showed
    if (c.sig == 0)
      PTY_RESIZE(run, 100, 30);
    else
      PTY_SIGNAL(run, c.sig);
    EXPECT_TRUE(picture_shown());
    EXPECT_TRUE(PTY_WAIT_CURSOR(run, 21, 12));
  }
  // A stop the system refuses (the harness's group is orphaned) leaves the
  // program running in raw mode again.
  EXPECT_FALSE(PTY_SETTINGS(run).c_lflag & (ECHO | ICANON));
  PTY_SEND(run, "q");
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
}

TEST_F(ProbeTest, TooSmallAsksForRoomAndKeepsTheKeys) {
  start(60, 20, false, false);
  ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 1, "Please enlarge the terminal to at least 80x25."));
  PTY_SEND(run, "a");
  PTY_RESIZE(run, 80, 25);
  EXPECT_TRUE(picture_shown());
  EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 3, key_line('a')));
  PTY_RESIZE(run, 79, 25);
  EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 1, "Please enlarge"));
  PTY_SEND(run, "\x03");  // a break still ends it
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
}

// Too small at start, the backend first asks the terminal to make itself
// 80x25 (xterm's window-size request): one that obliges goes on at once and
// gets its size back at the end, a normal end or a signal's alike; one that
// obliges only after the notice came up is given its size back too.
TEST_F(ProbeTest, TooSmallAtStartAsksTheTerminalForRoomAndPutsTheSizeBack) {
  const std::string request = "\x1b[8;25;80t", put_back = "\x1b[8;24;80t";
  const struct {
    const char* name;
    int sig;  // 0: ended by a key
    bool late;
  } cases[] = {{"ended normally", 0, false}, {"ended by a signal", SIGTERM, false}, {"obliging late", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int sig = c.sig;
    start(80, 24, false, false);
    ASSERT_TRUE(PTY_WAIT(run, [&](const TERMVIEW&) { return run.output.find(request) != std::string::npos; }));
    if (c.late) {
      ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 1, "Please enlarge the terminal to at least 80x25."));
    }
    PTY_RESIZE(run, 80, 25);  // as a terminal that allows it does
    EXPECT_TRUE(picture_shown());
    if (!c.late) {
      EXPECT_EQ(run.output.find("Please enlarge"), std::string::npos);
    }
    const size_t shown = run.output.size();
    if (sig)
      PTY_SIGNAL(run, sig);
    else
      PTY_SEND(run, "q");
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    EXPECT_NE(run.output.find(put_back, shown), std::string::npos);
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

// A terminal that refuses keeps its size and gets the notice; an output that
// is no terminal is never asked.
TEST_F(ProbeTest, ARefusingTerminalOrOtherOutputGetsTheNoticeAndKeepsItsSize) {
  for (bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "output to a pipe" : "a terminal that refuses");
    PTYSTART start;
    start.program = PROBE_PATH;
    start.rows = 24;
    start.piped_output = piped;
    ASSERT_TRUE(PTY_START(run, start));
    ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 1, "Please enlarge the terminal to at least 80x25."));
    PTY_SEND(run, "\x03");
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 255);
    EXPECT_EQ(run.output.find(piped ? "\x1b[8;" : "\x1b[8;24;80t"), std::string::npos);
    if (!piped) {
      EXPECT_NE(run.output.find("\x1b[8;25;80t"), std::string::npos);
    }
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

// The terminal's kind picks the output: UTF-8 or raw code page 437 bytes,
// bright colours as 90-97, as bold, or as 24-bit colour.
TEST_F(ProbeTest, TerminalKindPicksCharactersAndColours) {
  const struct {
    std::vector<std::string> env;
    std::string sent, not_sent;  // for the yellow-on-blue "PROBE" and the block
  } cases[] = {
      {{"TERM=xterm-256color", "LC_ALL=C.UTF-8"}, "93;44mPROBE", "\xDB"},
      {{"TERM=xterm-256color", "LC_ALL=C.UTF-8"}, "█", "\x1b[0;1;33"},
      {{"TERM=syncterm", "LC_ALL=C.UTF-8"}, "1;33;44mPROBE", "█"},
      {{"TERM=ansi-bbs"}, "\xDB", "█"},
      {{"TERM=pcansi"}, "\xDB\x82", "é"},
      {{"TERM=xterm", "COLORTERM=truecolor"}, "38;2;255;255;85;48;2;0;0;170mPROBE", "\x1b[0;93"},
      {{"TERM=xterm", "COLORTERM=24bit"}, "38;2;255;85;85", "91;40"},  // light red glyphs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env[0] + (c.env.size() > 1 ? " " + c.env[1] : ""));
    PTYSTART start;
    start.program = PROBE_PATH;
    start.env = c.env;
    ASSERT_TRUE(PTY_START(run, start));
    ASSERT_TRUE(PTY_WAIT(run, [&](const TERMVIEW&) { return run.output.find("PROBE") != std::string::npos; }));
    PTY_SEND(run, "q");
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    EXPECT_NE(run.output.find(c.sent), std::string::npos);
    EXPECT_EQ(run.output.find(c.not_sent), std::string::npos);
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

TEST_F(ProbeTest, PipedInputIsReadAsKeysWithoutTouchingTheTerminal) {
  start(80, 25, true);
  EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
  PTY_SEND(run, "ab\x1b");
  PTY_CLOSE_INPUT(run);
  EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 3, key_line('a')));
  EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 4, key_line('b')));
  EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 5, key_line(27)));
  EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 6, key_line(0x1001)));
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 254);
  EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
}

// A paste far larger than any one read: every key arrives, in order, none
// lost or doubled (the last twenty rows logged are the last twenty keys, at
// the rows their count gives them); a lone Esc sent after it still waits
// its time for the rest of a sequence and comes as Esc, and a key split
// within that time stays one key. On the terminal and through a pipe.
TEST_F(ProbeTest, APasteArrivesWholeAndInOrder) {
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "through a pipe" : "on the terminal");
    start(80, 25, piped);
    constexpr int PASTED = 300000;
    std::string text;
    for (int k = 0; k < PASTED; ++k) text += static_cast<char>('0' + k % 10);  // no key the probe acts on
    // Written as fast as the terminal or pipe takes it, the output read meanwhile.
    const int to = piped ? run.input : run.master;
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(to, text.data() + at, text.size() - at);
      if (n > 0) {
        at += static_cast<size_t>(n);
      } else {
        ASSERT_EQ(errno, EAGAIN);
        PTY_WAIT(run, [](const TERMVIEW&) { return false; }, 1);
      }
    }
    int count = PASTED;
    for (int c = count - 19; c < count; ++c) {
      EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 3 + c % 20, key_line('0' + c % 10))) << "key " << c;
    }
    PTY_SEND(run, "\x1b");
    EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 3 + count % 20, key_line(27)));
    ++count;
    PTY_SEND(run, "\x1b");
    usleep(ESC_TIMEOUT_MS * 3 / 4 * 1000);
    PTY_SEND(run, "[A");
    EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 3 + count % 20, key_line(256 + 72)));
    ++count;
    PTY_SEND(run, "q");
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    PTY_STOP(run);
    run = PTYRUN{};
  }
}
