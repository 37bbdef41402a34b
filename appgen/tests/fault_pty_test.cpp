// appgen on a pty, disturbed in the middle of a form: ending signals, a
// stop and a continue, input that ends, resizes down to 60x20 and back.
// Every wait has a deadline.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fault_support.h"

namespace {

const std::vector<OVER> TYPED_SO_FAR = {{11, 4, "Ace"}, {14, 5, "Real"}, {10, 6, "55"}};

pid_t child_of(pid_t parent) {
  DIR* proc = opendir("/proc");
  pid_t found = -1;
  while (dirent* entry = proc ? readdir(proc) : nullptr) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    PROC_STAT stat;
    if (pid > 0 && READ_PROC_STAT(pid, stat) && stat.parent == parent) found = pid;
  }
  if (proc) closedir(proc);
  return found;
}

char state_of(pid_t pid) {
  PROC_STAT stat;
  READ_PROC_STAT(pid, stat);
  return stat.state;
}

struct FaultOnATerminal : ::testing::Test {
  PTYRUN run;
  std::string dir;

  void SetUp() override {
    NO_CORE_FILES();
    char name[] = "/tmp/appgen-fault-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    PTY_STOP(run);
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }

  void start(const char* program = APPGEN_PATH, std::vector<std::string> env = {}, bool piped = false) {
    PTYSTART start;
    start.program = program;
    start.dir = dir;
    start.piped_input = piped;
    start.env.insert(start.env.end(), env.begin(), env.end());
    ASSERT_TRUE(PTY_START(run, start));
  }

  // Title, selection, the form of kind, two answers and half the third.
  void into_third_field(const EXPECTED_KIND& kind) {
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, 21, 12));
    PTY_SEND(run, " ");
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, 45, 20));
    PTY_SEND(run, std::string(kind.choice) + "\r");
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, 11, 4));
    PTY_SEND(run, "Ace\rReal\r55");
    ASSERT_TRUE(form_with_typing(kind.image));
  }

  // A stopped appgen continued in the foreground: the form repainted over
  // whatever the shell left, raw again, and the rest of it still typed in.
  void continue_and_finish(pid_t appgen) {
    VIEW_FEED(run.view, "\x1b[2J", 4);  // whatever the shell did meanwhile
    kill(appgen, SIGCONT);
    EXPECT_TRUE(form_with_typing(ARTSCREEN));
    EXPECT_FALSE(PTY_SETTINGS(run).c_lflag & (ECHO | ICANON | ISIG));
    PTY_SEND(run, "5" + ARTIST_AFTER_VOICE());
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    EXPECT_NE(READ_FILE(dir + "/artist.app").find("Handle: Ace\r\nReal name: Real\r\nVoice #: 555\r\n"),
              std::string::npos);
  }

  testing::AssertionResult form_with_typing(const unsigned char* image) {
    return PTY_WAIT_SHOWS(run, image, TYPED_SO_FAR, 12, 6);
  }
};

TEST_F(FaultOnATerminal, EndingSignalsInAFormRestoreTheTerminalAndTouchNoFile) {
  struct CASE {
    int sig;
    const EXPECTED_KIND& kind;
  };
  std::vector<CASE> cases;
  for (int sig : ENDING_SIGNALS()) cases.push_back({sig, EXPECTED_KINDS[cases.size() % 3]});
  for (const CASE& c : cases) {
    SCOPED_TRACE(SIGNAL_NAME(c.sig) + " in the form of " + c.kind.file);
    for (const EXPECTED_KIND& kind : EXPECTED_KINDS) std::ofstream(dir + "/" + kind.file) << "earlier " << kind.file << "\r\n";
    start();
    into_third_field(c.kind);
    PTY_SIGNAL(run, c.sig);
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    EXPECT_EQ(WTERMSIG(run.status), c.sig);
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    EXPECT_TRUE(SHOWS(run.view, c.kind.image, TYPED_SO_FAR));  // the last screen stays
    EXPECT_TRUE(CURSOR_AT(run.view, 12, 6));
    std::vector<std::string> files = PTY_FILES(run);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"artist.app", "courier.app", "distsite.app"}));
    for (const EXPECTED_KIND& kind : EXPECTED_KINDS)
      EXPECT_EQ(READ_FILE(dir + "/" + kind.file), std::string("earlier ") + kind.file + "\r\n");
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

// As a job of a shell: a stop really stops, with the terminal handed back
// meanwhile; the continue sets it up again and repaints everything. Ctrl-Z's
// SIGTSTP and the two a job gets for reaching for the terminal from the
// background, SIGTTIN and SIGTTOU, alike.
TEST_F(FaultOnATerminal, StopHandsTheTerminalBackAndContinueRepaintsAll) {
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(SIGNAL_NAME(sig));
    std::filesystem::remove(dir + "/artist.app");
    start(LAUNCH_PATH, {"FAULT_JOB=1"});
    into_third_field(EXPECTED_KINDS[0]);
    const pid_t appgen = child_of(run.pid);
    ASSERT_GT(appgen, 0);
    const size_t sent_before = run.output.size();
    EXPECT_FALSE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));  // raw while it runs
    kill(appgen, sig);
    ASSERT_TRUE(PTY_WAIT(run, [&](const TERMVIEW&) { return state_of(appgen) == 'T'; }));
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    EXPECT_TRUE(PTY_WAIT(run, [&](const TERMVIEW&) { return run.output.find("\x1b[?25h", sent_before) != std::string::npos; }));
    const std::string handed_back = run.output.substr(sent_before);
    EXPECT_NE(handed_back.find("\x1b[?7h"), std::string::npos);  // autowrap on again
    EXPECT_NE(handed_back.find("\x1b[0m"), std::string::npos);
    EXPECT_TRUE(CURSOR_AT(run.view, 12, 6));
    continue_and_finish(appgen);
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

// Continued while the shell keeps the terminal (bg), it does not take the
// terminal: the settings stay the shell's, nothing is painted, and no
// SIGTTOU stops it again; once given the foreground (fg) it takes the
// terminal and repaints.
TEST_F(FaultOnATerminal, ContinuedInTheBackgroundItLeavesTheTerminalAlone) {
  start(LAUNCH_PATH, {"FAULT_JOB=1"});
  into_third_field(EXPECTED_KINDS[0]);
  const pid_t appgen = child_of(run.pid);
  ASSERT_GT(appgen, 0);
  kill(appgen, SIGTSTP);
  ASSERT_TRUE(PTY_WAIT(run, [&](const TERMVIEW&) { return state_of(appgen) == 'T'; }));
  kill(run.pid, SIGUSR1);  // the shell takes the foreground
  ASSERT_TRUE(PTY_WAIT(run, [&](const TERMVIEW&) { return tcgetpgrp(run.master) == run.pid; }));
  PTY_WAIT(run, [](const TERMVIEW&) { return false; }, 200);
  const size_t sent_before = run.output.size();
  kill(appgen, SIGCONT);
  PTY_WAIT(run, [](const TERMVIEW&) { return false; }, 500);
  EXPECT_NE(state_of(appgen), 'T') << "stopped again";
  EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
  EXPECT_EQ(run.output.substr(sent_before), "") << "painted from the background";

  kill(run.pid, SIGUSR2);  // fg: the foreground back, then a continue
  ASSERT_TRUE(PTY_WAIT(run, [&](const TERMVIEW&) { return tcgetpgrp(run.master) == appgen; }));
  continue_and_finish(appgen);
}

// Alt+[ and Alt+O arrive as Esc [ and Esc O; with the Esc timeout past and
// nothing more, each is one key that types nothing, and the word typed a
// moment later is whole, its first letter no end of a sequence.
TEST_F(FaultOnATerminal, AltBracketOrOThenAPauseKeepsTheNextKey) {
  for (const char* alt : {"\x1b[", "\x1bO"}) {
    SCOPED_TRACE(alt + 1);
    start();
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, 21, 12));
    PTY_SEND(run, " ");
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, 45, 20));
    PTY_SEND(run, "1\r");
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, 11, 4));
    PTY_SEND(run, alt);
    PTY_WAIT(run, [](const TERMVIEW&) { return false; }, 1000);  // a second: far past the timeout
    PTY_SEND(run, "Ace");
    EXPECT_TRUE(PTY_WAIT_SHOWS(run, ARTSCREEN, {{11, 4, "Ace"}}, 14, 4));
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

// Input that ends is a break wherever the program waits: "^C" at the
// cursor, status 255, no file, the terminal's settings never touched.
TEST_F(FaultOnATerminal, EndOfInputAtAnyPromptIsABreak) {
  const struct {
    const char* where;
    std::string keys;
    int column, row;
  } cases[] = {{"title", "", 21, 12}, {"selection", " ", 45, 20}, {"form", " 2\rAce\r", 14, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    start(APPGEN_PATH, {}, true);
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, 21, 12));
    PTY_SEND(run, c.keys);
    PTY_CLOSE_INPUT(run);
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 255);
    EXPECT_EQ(VIEW_TEXT(run.view, c.column, c.row, 2), "^C");
    EXPECT_TRUE(CURSOR_AT(run.view, 1, c.row + 1));
    EXPECT_TRUE(PTY_FILES(run).empty());
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

// An output nobody reads any more and an input closed from the start end
// the program as the end of input does: status 255, no file, the terminal
// as it was.
TEST_F(FaultOnATerminal, ClosedOutputOrInputIsTheEndOfInput) {
  const struct {
    const char* name;
    bool closed_input, closed_output;
  } cases[] = {{"output closed", false, true}, {"input closed", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PTYSTART start;
    start.program = APPGEN_PATH;
    start.dir = dir;
    start.closed_input = c.closed_input;
    start.closed_output = c.closed_output;
    ASSERT_TRUE(PTY_START(run, start));
    if (c.closed_input) {
      EXPECT_TRUE(PTY_WAIT_TEXT(run, 21, 12, "^C"));  // the title took the end
    }
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 255);
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    EXPECT_TRUE(PTY_FILES(run).empty());
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

// With standard error closed the program's own descriptors (the wake-up
// pipe, the application file) never take its place: it stays closed while
// the run goes on, and the application is written.
TEST_F(FaultOnATerminal, ClosedErrorOutputStaysClosed) {
  PTYSTART start;
  start.program = APPGEN_PATH;
  start.dir = dir;
  start.closed_error = true;
  ASSERT_TRUE(PTY_START(run, start));
  ASSERT_TRUE(PTY_WAIT_CURSOR(run, 21, 12));
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(run.pid) + "/fd/2"));
  PTY_SEND(run, " 2\r" + COURIER_ALL());
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(READ_FILE(dir + "/courier.app").rfind(EXPECTED_KINDS[1].title, 0), 0u);
  EXPECT_EQ(PTY_FILES(run), std::vector<std::string>{"courier.app"});
}

// Under a file-size limit (ulimit -f) the write stops with run-time error
// 027 instead of the signal ending the program, and the earlier file stays.
TEST_F(FaultOnATerminal, FileSizeLimitIsRuntimeError027) {
  std::ofstream(dir + "/courier.app") << "earlier courier.app\r\n";
  PTYSTART start;
  start.program = APPGEN_PATH;
  start.dir = dir;
  start.file_size_limit = 256;  // whole buffers, as ulimit -f's blocks are: the third write is refused
  ASSERT_TRUE(PTY_START(run, start));
  ASSERT_TRUE(PTY_WAIT_CURSOR(run, 21, 12));
  PTY_SEND(run, " 2\r" + COURIER_ALL());
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 27);
  std::vector<OVER> shown = COURIER_ALL_TYPED();
  shown.push_back({1, 24, "Runtime error 027 at write courier.app."});
  EXPECT_TRUE(SHOWS(run.view, COURSCREEN, shown));
  EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
  EXPECT_EQ(PTY_FILES(run), std::vector<std::string>{"courier.app"});
  EXPECT_EQ(READ_FILE(dir + "/courier.app"), "earlier courier.app\r\n");
}

// Shrunk to 60x20 in the middle of a form: the notice, keys still taken in;
// enlarged again: the form repainted whole with everything typed so far,
// and the answers go on into the file.
TEST_F(FaultOnATerminal, ResizesInAFormRepaintAndKeepTheAnswers) {
  start();
  into_third_field(EXPECTED_KINDS[0]);
  PTY_RESIZE(run, 60, 20);
  ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 1, "Please enlarge the terminal to at least 80x25."));
  PTY_SEND(run, "5");  // typed while the form cannot be seen
  PTY_RESIZE(run, 80, 25);
  const std::vector<OVER> typed = {{11, 4, "Ace"}, {14, 5, "Real"}, {10, 6, "555"}};
  EXPECT_TRUE(PTY_WAIT_SHOWS(run, ARTSCREEN, typed, 13, 6));
  VIEW_FEED(run.view, "\x1b[2J", 4);
  PTY_RESIZE(run, 100, 30);
  EXPECT_TRUE(PTY_WAIT_SHOWS(run, ARTSCREEN, typed, 13, 6));
  PTY_SEND(run, ARTIST_AFTER_VOICE());
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_NE(READ_FILE(dir + "/artist.app").find("Handle: Ace\r\nReal name: Real\r\nVoice #: 555\r\n"),
            std::string::npos);
}

}  // namespace
