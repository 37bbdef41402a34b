// memberlist in a terminal, end to end: through a pty whose far end drains
// like a 1 Mbit/s link and answers the queries; the terminal put back after
// every way out; and in a real xterm under Xvfb, held at known frames, its
// window compared with the capture layer's frames scaled by the same plan.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "capture_run.h"
#include "child_process.h"
#include "layout.h"
#include "terminal_pty.h"
#include "terminal_screen.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const std::string EXE = TERMINAL_EXE;

std::vector<std::string> terminal_env() {
  return environment({"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
}

// The intro's frames 1..last from the capture layer, by number.
std::map<uint32_t, shown_frame> captured(uint32_t last, const std::vector<uint32_t>& only = {}) {
  const std::array<uint8_t, 768> saved_palette = [] {
    std::array<uint8_t, 768> p{};
    std::memcpy(p.data(), palette, sizeof palette);
    return p;
  }();
  const uint32_t saved_random = random_state;
  random_state = 1;
  capture_config config;
  if (only.empty()) {
    for (uint32_t n = 1; n <= last; ++n) config.keep.push_back(n);
  } else {
    config.keep = only;
  }
  config.key_after = last;
  run_intro(config);
  std::map<uint32_t, shown_frame> frames;
  for (const shown_frame& f : capture_result().kept) frames[f.number] = f;
  std::memcpy(palette, saved_palette.data(), sizeof palette);
  random_state = saved_random;
  return frames;
}

// Whether the screen shows frame f through the layout, every cell exactly.
bool screen_shows(const fake_terminal& t, const term_layout& l, const shown_frame& f) {
  const std::vector<uint8_t> want = cells_expected(f.pixels, f.dac.data(), l);
  for (int r = 0; r < l.rows; ++r) {
    for (int c = 0; c < l.cols; ++c) {
      uint32_t top = 0;
      uint32_t bottom = 0;
      if (!t.cell(l.row + r, l.col + c, top, bottom)) return false;
      if (top != rgb_of(f.dac.data(), at(want, l, c, 2 * r))) return false;
      if (bottom != rgb_of(f.dac.data(), at(want, l, c, 2 * r + 1))) return false;
    }
  }
  return true;
}

// ---- A slow link ----

TEST(TerminalLink, OneMegabitDropsFramesKeepsTheClockAndAFrameAtMostInFlight) {
  constexpr int COLS = 330;
  constexpr int ROWS = 125;
  const auto frames = captured(700);
  const term_layout l = plan_picture(term_encoder::cells, {COLS, ROWS, 8, 16, 0, 0});
  pty_child c = spawn_in_pty({EXE, "--terminal"}, terminal_env(), COLS, ROWS, 8, 16);
  ASSERT_GT(c.pid, 0);
  const uint64_t start = steady_ns();
  terminal_relay relay;
  relay.master = c.master;
  relay.bytes_per_s = 125000;
  fake_terminal screen(COLS, ROWS);
  size_t fed = 0;
  struct look {
    double seconds;
    uint32_t due;
    uint32_t shown;
  };
  std::vector<look> looks;
  for (int i = 0; i < 4; ++i) {
    relay.pump(1.5);
    ASSERT_FALSE(relay.ended) << "memberlist ended early: " << relay.stream.substr(0, 200);
    // The frames read whole so far, onto the screen; then which one it shows.
    if (relay.frame_ends.empty()) continue;
    const size_t upto = relay.frame_ends.back();
    screen.feed(relay.stream.substr(fed, upto - fed));
    fed = upto;
    const double t = static_cast<double>(steady_ns() - start) / 1e9;
    const auto due = static_cast<uint32_t>(t * 125875.0 / 1796.0);
    uint32_t shown = 0;
    for (uint32_t n = 1; n <= 700 && shown == 0; ++n) {
      if (screen_shows(screen, l, frames.at(n))) shown = n;
    }
    looks.push_back({t, due, shown});
  }
  const int requests = relay.status_requests;
  const int more_behind = relay.requests_with_more_behind;
  const double seconds = static_cast<double>(steady_ns() - start) / 1e9;
  relay.answer("q");
  relay.pump(3);
  EXPECT_EQ(wait_exit(c.pid, 10), 0);
  close(c.master);
  close(c.slave);

  const double refreshes = seconds * 125875.0 / 1796.0;
  std::printf("[ figures  ] %.1f s over 1 Mbit/s: %d frames sent of %.0f due, %zu bytes, most queued %zu\n",
              seconds, requests, refreshes, relay.stream.size(), relay.most_waiting);
  for (const look& k : looks) std::printf("[ figures  ] at %.2f s: frame %u due, frame %u on screen\n", k.seconds, k.due, k.shown);
  // Frames were dropped: far fewer went than the clock made.
  EXPECT_GT(requests, 10);
  EXPECT_LT(requests, refreshes * 0.6);
  // Each frame went only once the one before was through: when its status
  // request was read, nothing had been written behind it.
  EXPECT_EQ(more_behind, 0);
  // The picture keeps up with the clock: each look shows a frame of the
  // intro, at most a second behind the frame due (the slack of a frame in
  // flight over a slow link and of reading at its pace).
  ASSERT_EQ(looks.size(), 4u);
  for (const look& k : looks) {
    EXPECT_NE(k.shown, 0u) << "at " << k.seconds << " s the screen shows no frame of the intro";
    EXPECT_LE(k.shown, k.due + 2) << "at " << k.seconds << " s";
    EXPECT_GE(k.shown + 70, k.due) << "at " << k.seconds << " s";
  }
}

// A terminal that answers nothing (no device attributes, no status), over
// a 1 Mbit/s link: the intro still plays, paced by a budget the link takes,
// so that a key ends the picture within a second.
TEST(TerminalLink, ATerminalThatAnswersNothingPlaysWithinTheLinkAndEndsOnAKey) {
  pty_child c = spawn_in_pty({EXE, "--terminal"}, terminal_env(), 160, 60, 8, 16);
  ASSERT_GT(c.pid, 0);
  terminal_relay relay;
  relay.master = c.master;
  relay.answers = false;
  relay.bytes_per_s = 125000;
  relay.pump(6);
  size_t frames = 0;
  for (size_t at = relay.stream.find("\x1b[?2026l"); at != std::string::npos;
       at = relay.stream.find("\x1b[?2026l", at + 1)) {
    ++frames;
  }
  EXPECT_GT(frames, 20u) << "frames drawn in the 4.5 s after the queries went unanswered";
  // Within the budget: the link never fills, whatever the frames weigh.
  EXPECT_LT(relay.stream.size(), 6 * 110000u) << "bytes in 6 s";
  EXPECT_EQ(relay.status_requests, 0) << "no status asked of a terminal that does not answer";
  EXPECT_NE(relay.stream.find("\x1b[38;2;"), std::string::npos) << "24-bit colour without a palette answer";
  const size_t before_key = relay.stream.size();
  relay.answers = true;
  relay.answer("x");
  const double ended = relay.pump_until("\x1b[?1049l", before_key, 5);
  std::printf("[ figures  ] no answers over 1 Mbit/s: %zu frames in 6 s, the main screen back %.2f s after the key\n",
              frames, ended);
  EXPECT_GE(ended, 0) << "the main screen never came back";
  EXPECT_LT(ended, 1.0) << "seconds from the key to the main screen";
  relay.bytes_per_s = 0;
  relay.pump(0.3);
  EXPECT_EQ(wait_exit(c.pid, 10), 0);
  close(c.master);
  close(c.slave);
}

// ---- Which device ----

// Still running: looked at without taking its status.
bool running(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

struct choice_case {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;  // beside TERM and no display
  bool pty;                      // standard output a terminal
  int status;                    // after a key, when it plays in the terminal
  bool terminal;                 // it played in the terminal
  std::string err;               // standard error begins with this
};

TEST(TerminalChoice, TheTerminalWhenThereIsNoDisplayAndStandardOutputIsOne) {
  const std::string no_display = "memberlist: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)";
  const choice_case cases[] = {
      {"no display, a terminal", {}, {}, true, 0, true, ""},
      {"asked for", {"--terminal"}, {}, true, 0, true, ""},
      {"a shape asked for", {"--terminal=sextants"}, {}, true, 0, true, ""},
      {"fixed colours asked for", {"--terminal=cells-16"}, {}, true, 0, true, ""},
      {"a window insisted on", {"--window"}, {}, true, 1, false, no_display},
      {"no display, no terminal", {}, {}, false, 1, false, no_display},
      {"the terminal asked for, none there", {"--terminal"}, {}, false, 1, false,
       "memberlist: cannot play in the terminal: standard output is not a terminal"},
      // SDL leaves what its display libraries allocated to the leak checker.
      {"a display named but not there", {}, {"DISPLAY=:99999", "ASAN_OPTIONS=detect_leaks=0"}, true, 1, false,
       "memberlist: cannot open display :99999"},
      {"a dumb terminal", {"--terminal"}, {"TERM=dumb"}, true, 1, false,
       "memberlist: cannot play in the terminal: TERM=dumb"},
      {"a drawing that does not exist", {"--terminal=crayons"}, {}, true, 254, false, "memberlist: unknown option --terminal=crayons"},
      {"no frame to hold", {"--hold-at", "0"}, {}, true, 254, false, "memberlist: --hold-at needs a frame number"},
  };
  for (const choice_case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> args = {EXE};
    args.insert(args.end(), k.args.begin(), k.args.end());
    // The case's own first: of two of one name, the first is the one seen.
    std::vector<std::string> extra = k.env;
    extra.insert(extra.end(), {"TERM=xterm-256color", "LC_ALL=C.UTF-8"});
    const std::vector<std::string> env = environment(extra);
    if (!k.pty) {
      const std::string out = temp_file("choice-out");
      const std::string err = temp_file("choice-err");
      EXPECT_EQ(wait_exit(spawn(args, env, out, err), 20), k.status);
      EXPECT_EQ(slurp(out), "");
      EXPECT_EQ(slurp(err).rfind(k.err, 0), 0u) << slurp(err);
      unlink(out.c_str());
      unlink(err.c_str());
      continue;
    }
    pty_child c = spawn_in_pty(args, env, 100, 40, 8, 16);
    ASSERT_GT(c.pid, 0);
    terminal_relay relay;
    relay.master = c.master;
    for (int i = 0; i < 30 && relay.status_requests < 2 && !relay.ended && running(c.pid); ++i) relay.pump(0.1);
    const bool played = relay.status_requests >= 2;
    EXPECT_EQ(played, k.terminal) << relay.stream.substr(0, 300);
    if (played) relay.answer("x");
    relay.pump(0.5);
    EXPECT_EQ(wait_exit(c.pid, 10), k.status);
    relay.pump(0.2);
    if (!k.terminal) {
      // Nothing was drawn: the message alone, and no alternate screen.
      EXPECT_EQ(relay.stream.find("\x1b[?1049h"), std::string::npos);
      EXPECT_EQ(relay.stream.rfind(k.err, 0), 0u) << relay.stream;
    }
    close(c.master);
    close(c.slave);
  }
}

// Under su or sudo -u the terminal's own path belongs to the user who
// logged in, and only the controlling terminal (/dev/tty) is open to the
// program: it plays there, and ends as usual on a key.
TEST(TerminalChoice, ATerminalOfAnotherUserPlaysThroughTheControllingTerminal) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the intro as another user";
  // A copy the other user may run, whatever the build tree's folders allow.
  char made[] = "/tmp/memberlist-su-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string dir = made, intro = dir + "/memberlist";
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  std::filesystem::copy_file(EXE, intro);
  ASSERT_EQ(chmod(intro.c_str(), 0755), 0);
  pty_child c = spawn_in_pty({intro, "--terminal"}, terminal_env(), 100, 40, 8, 16, true, 65534);
  ASSERT_GT(c.pid, 0);
  ASSERT_EQ(access(c.slave_name.c_str(), F_OK), 0);
  terminal_relay relay;
  relay.master = c.master;
  for (int i = 0; i < 30 && relay.status_requests < 2 && !relay.ended && running(c.pid); ++i) relay.pump(0.1);
  EXPECT_GE(relay.status_requests, 2) << relay.stream.substr(0, 300);
  relay.answer("x");
  relay.pump(0.5);
  EXPECT_EQ(wait_exit(c.pid, 10), 0) << relay.stream.substr(0, 300);
  close(c.master);
  close(c.slave);
  std::filesystem::remove_all(dir);
}

// Half-block cells are UTF-8: a terminal that does not read it (the block
// moved the cursor three columns) is refused, put back, with one line.
TEST(TerminalChoice, CellsNeedATerminalThatReadsUtf8) {
  pty_child c = spawn_in_pty({EXE, "--terminal"}, terminal_env(), 100, 40, 8, 16);
  ASSERT_GT(c.pid, 0);
  terminal_relay relay;
  relay.master = c.master;
  relay.utf8 = false;
  for (int i = 0; i < 40 && running(c.pid); ++i) relay.pump(0.1);
  EXPECT_EQ(wait_exit(c.pid, 10), 1);
  relay.pump(0.2);
  const size_t back = relay.stream.find("\x1b[?1049l");
  ASSERT_NE(back, std::string::npos) << "the main screen back";
  EXPECT_EQ(relay.stream.find("\x1b[?2026h"), std::string::npos) << "no frame drawn";
  const std::string said = "memberlist: cannot play in the terminal: it does not read UTF-8";
  EXPECT_NE(relay.stream.find(said, back), std::string::npos) << relay.stream.substr(back);
  close(c.master);
  close(c.slave);
}

// ---- A resized terminal ----

TEST(TerminalResize, TheNextFrameFillsTheNewSize) {
  const auto frames = captured(400, {});
  pty_child c = spawn_in_pty({EXE, "--terminal", "--hold-at", "150"}, terminal_env(), 100, 40, 8, 16);
  ASSERT_GT(c.pid, 0);
  terminal_relay relay;
  relay.master = c.master;
  relay.pump(3);  // frame 150 comes on view after 2.1 s
  ASSERT_FALSE(relay.frame_ends.empty());
  {
    fake_terminal screen(100, 40);
    screen.feed(relay.stream.substr(0, relay.frame_ends.back()));
    EXPECT_TRUE(screen_shows(screen, plan_picture(term_encoder::cells, {100, 40, 8, 16, 0, 0}), frames.at(150)));
  }
  // Larger, and cells of another shape: the held frame is drawn again to fit.
  winsize ws{};
  ws.ws_col = 180;
  ws.ws_row = 70;
  ws.ws_xpixel = 180 * 9;
  ws.ws_ypixel = 70 * 18;
  ASSERT_EQ(ioctl(c.master, TIOCSWINSZ, &ws), 0);
  const size_t before = relay.stream.size();
  relay.pump(1.5);
  ASSERT_GT(relay.stream.size(), before);
  fake_terminal screen(180, 70);
  screen.feed(relay.stream.substr(0, relay.frame_ends.back()));
  const term_layout l = plan_picture(term_encoder::cells, {180, 70, 9, 18, 0, 0});
  EXPECT_EQ(l.cols, 180);
  EXPECT_TRUE(screen_shows(screen, l, frames.at(150)));
  relay.answer("x");
  relay.pump(0.5);
  EXPECT_EQ(wait_exit(c.pid, 10), 0);
  close(c.master);
  close(c.slave);
}

// ---- Every way out ----

struct exit_case {
  const char* name;
  int how;  // 0: a key; else the signal sent
  int status;
};

bool same_termios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(TerminalExit, EveryWayOutPutsTheTerminalBack) {
  const exit_case cases[] = {
      {"key", 0, 0},
      {"SIGTERM", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", SIGHUP, 128 + SIGHUP},
      {"SIGINT", SIGINT, 128 + SIGINT},
  };
  for (const exit_case& k : cases) {
    SCOPED_TRACE(k.name);
    pty_child c = spawn_in_pty({EXE, "--terminal"}, terminal_env(), 100, 40, 8, 16);
    ASSERT_GT(c.pid, 0);
    // Settings of its own before it starts, so that any it leaves changed show.
    termios before{};
    ASSERT_EQ(tcgetattr(c.slave, &before), 0);
    before.c_lflag |= ECHOCTL;
    before.c_cc[VERASE] = 8;
    ASSERT_EQ(tcsetattr(c.slave, TCSANOW, &before), 0);
    ASSERT_EQ(tcgetattr(c.slave, &before), 0);
    terminal_relay relay;
    relay.master = c.master;
    for (int i = 0; i < 50 && relay.status_requests < 3; ++i) relay.pump(0.1);
    ASSERT_GE(relay.status_requests, 3) << "no frames";
    termios during{};
    ASSERT_EQ(tcgetattr(c.slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw while it plays";
    const size_t played = relay.stream.size();
    int set_during = 0;
    for (size_t e = 0; e < 256; ++e) set_during += relay.palette[e] != terminal_relay::user_palette()[e];
    EXPECT_GT(set_during, 0) << "the intro's own colours in the palette while it plays";
    if (k.how == 0) {
      relay.answer("x");
    } else {
      kill(c.pid, k.how);
    }
    relay.pump(1);
    EXPECT_EQ(wait_exit(c.pid, 10), k.status);
    relay.pump(0.2);
    termios after{};
    ASSERT_EQ(tcgetattr(c.slave, &after), 0);
    EXPECT_TRUE(same_termios(before, after));
    // After the last frame: the user's palette back, the cursor back, the main screen.
    const std::string tail = relay.stream.substr(played);
    const size_t cursor = tail.find("\x1b[?25h");
    const size_t screen = tail.find("\x1b[?1049l");
    EXPECT_NE(cursor, std::string::npos);
    EXPECT_NE(screen, std::string::npos);
    EXPECT_LT(cursor, screen);
    // Each entry answers as the user set it before the run.
    int changed = 0;
    for (size_t e = 0; e < 256; ++e) changed += relay.palette[e] != terminal_relay::user_palette()[e];
    EXPECT_EQ(changed, 0) << "palette entries not as the user had them";
    EXPECT_EQ(tail.substr(tail.size() - 8), "\x1b[?1049l") << "nothing after leaving the alternate screen";
    close(c.master);
    close(c.slave);
  }
}

// A stop from outside (kill -TSTP) hands the terminal back before the
// intro stops; continued while the shell holds the terminal, it waits and
// draws nothing; brought to the foreground (fg) it takes the terminal again
// and draws the held picture whole, and a key still ends it.
TEST(TerminalJobControl, AStopHandsTheTerminalBackAndTheForegroundTakesItAgain) {
  const auto frames = captured(150, {150});
  pty_job j = spawn_job_in_pty({EXE, "--terminal", "--hold-at", "150"}, terminal_env(), 100, 40, 8, 16);
  ASSERT_GT(j.job, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(j.shell.slave, &before), 0);
  terminal_relay relay;
  relay.master = j.shell.master;
  relay.pump(3);  // frame 150 comes on view after 2.1 s
  const term_layout l = plan_picture(term_encoder::cells, {100, 40, 8, 16, 0, 0});
  {
    fake_terminal screen(100, 40);
    screen.feed(relay.stream);
    ASSERT_TRUE(screen_shows(screen, l, frames.at(150)));
  }
  const size_t playing = relay.stream.size();
  kill(j.job, SIGTSTP);
  for (int i = 0; i < 50 && !process_stopped(j.job); ++i) relay.pump(0.1);
  ASSERT_TRUE(process_stopped(j.job)) << "it did not stop";
  relay.pump(0.3);
  const std::string handed = relay.stream.substr(playing);
  EXPECT_NE(handed.find("\x1b[?25h"), std::string::npos) << "the cursor back before the stop";
  EXPECT_EQ(handed.size() >= 8 ? handed.substr(handed.size() - 8) : "", "\x1b[?1049l")
      << "the main screen back before the stop, and nothing after it";
  termios stopped{};
  ASSERT_EQ(tcgetattr(j.shell.slave, &stopped), 0);
  EXPECT_TRUE(same_termios(before, stopped)) << "the terminal's modes back before the stop";
  int changed = 0;
  for (size_t e = 0; e < 256; ++e) changed += relay.palette[e] != terminal_relay::user_palette()[e];
  EXPECT_EQ(changed, 0) << "palette entries not as the user had them while stopped";

  // Continued from outside while the shell holds the terminal: it waits.
  kill(j.job, SIGCONT);
  relay.pump(1);
  EXPECT_FALSE(process_stopped(j.job));
  EXPECT_EQ(relay.stream.size(), playing + handed.size()) << "drawn from the background";

  // fg: the terminal is the intro's again, the picture drawn whole.
  const size_t waiting = relay.stream.size();
  kill(j.shell.pid, SIGUSR1);
  relay.pump(1.5);
  const std::string resumed = relay.stream.substr(waiting);
  EXPECT_EQ(resumed.rfind("\x1b[?1049h", 0), 0u) << "the alternate screen taken first";
  fake_terminal screen(100, 40);
  screen.feed(resumed);
  EXPECT_TRUE(screen_shows(screen, l, frames.at(150))) << "the picture whole from what came after fg alone";
  termios again{};
  ASSERT_EQ(tcgetattr(j.shell.slave, &again), 0);
  EXPECT_EQ(again.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw again";
  relay.answer("x");
  relay.pump(0.5);
  EXPECT_EQ(wait_exit(j.shell.pid, 10), 0) << "a key ends it";
  close(j.shell.master);
  close(j.shell.slave);
}

TEST(TerminalExit, AClosedTerminalEndsIt) {
  // As its controlling terminal the hang-up signal ends it; otherwise the
  // failing reads and writes do. Either way nothing is left running.
  for (const bool controlling : {true, false}) {
    SCOPED_TRACE(controlling ? "controlling terminal" : "not the controlling terminal");
    pty_child c = spawn_in_pty({EXE, "--terminal"}, terminal_env(), 100, 40, 8, 16, controlling);
    ASSERT_GT(c.pid, 0);
    terminal_relay relay;
    relay.master = c.master;
    for (int i = 0; i < 50 && relay.status_requests < 3; ++i) relay.pump(0.1);
    ASSERT_GE(relay.status_requests, 3) << "no frames";
    close(c.master);
    EXPECT_EQ(wait_exit(c.pid, 10), controlling ? 128 + SIGHUP : 1);
    close(c.slave);
  }
}

// ---- A real xterm ----

struct xterm_case {
  const char* name;
  std::vector<std::string> xterm_args;
  std::string option;
  term_encoder expect;
  uint32_t frame;
};

// The window's pixels as 0xRRGGBB.
bool grab(Display* d, Window w, int width, int height, std::vector<uint32_t>& out) {
  XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out[static_cast<size_t>(y * width + x)] = XGetPixel(img, x, y) & 0xFFFFFF;
  }
  XDestroyImage(img);
  return true;
}

// A sixel colour register holds percentages: the one nearest to level v
// goes out, and xterm makes it a 16-bit X colour, of which the screen keeps
// the top 8 bits.
uint32_t sixel_level(uint32_t v) { return (((v * 100 + 127) / 255) * 65535 / 100) >> 8; }

// Picture pixels that differ from the frame scaled by the plan: for cells,
// the middle of each half cell; for sixel, every pixel of the image.
int mismatches(const std::vector<uint32_t>& px, int width, const term_layout& l, int cw, int ch,
               const shown_frame& f, std::string& first) {
  int wrong = 0;
  auto expect = [&](int x, int y, uint32_t want) {
    const uint32_t got = px[static_cast<size_t>(y * width + x)];
    if (got != want) {
      if (wrong++ == 0) {
        char b[96];
        std::snprintf(b, sizeof b, "pixel %d,%d is %06x, not %06x", x, y, got, want);
        first = b;
      }
    }
  };
  if (l.encoder == term_encoder::sixel) {
    const int ox = l.col * cw;
    const int oy = l.row * ch;
    for (int y = 0; y < l.px_h; ++y) {
      for (int x = 0; x < l.px_w; ++x) {
        const uint8_t i = sampled(f.pixels, l, x, y);
        const uint32_t c = rgb_of(f.dac.data(), i);
        const uint32_t want = sixel_level(c >> 16) << 16 | sixel_level((c >> 8) & 0xFF) << 8 | sixel_level(c & 0xFF);
        expect(ox + x, oy + y, want);
      }
    }
    return wrong;
  }
  const std::vector<uint8_t> cells = cells_expected(f.pixels, f.dac.data(), l);
  for (int r = 0; r < l.rows; ++r) {
    for (int c = 0; c < l.cols; ++c) {
      const int x = (l.col + c) * cw + cw / 2;
      const int y = (l.row + r) * ch;
      expect(x, y + ch / 4, rgb_of(f.dac.data(), at(cells, l, c, 2 * r)));
      expect(x, y + ch - 1 - ch / 4, rgb_of(f.dac.data(), at(cells, l, c, 2 * r + 1)));
    }
  }
  return wrong;
}

TEST(TerminalXterm, HeldFramesShowAsTheCapturedFramesScaled) {
  virtual_display x;
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.log);
  constexpr int COLS = 200;
  constexpr int ROWS = 76;
  const std::string font = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1";
  const std::vector<std::string> sixel_xterm = {"-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-xrm",
                                                "XTerm*maxGraphicSize: 2048x2048"};
  const xterm_case cases[] = {
      {"cells, palette", {}, "--terminal", term_encoder::cells, 150},
      {"cells, scroll", {}, "--terminal", term_encoder::cells, 700},
      {"cells, 24-bit", {}, "--terminal=cells-rgb", term_encoder::cells_rgb, 38},
      {"sixel", sixel_xterm, "--terminal", term_encoder::sixel, 150},
      {"sixel, scroll", sixel_xterm, "--terminal", term_encoder::sixel, 700},
  };
  Display* d = XOpenDisplay(x.name.c_str());
  ASSERT_NE(d, nullptr);
  for (const xterm_case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string winid = temp_file("winid");
    const std::string err = temp_file("err");
    std::vector<std::string> args = {"xterm", "-geometry", std::to_string(COLS) + "x" + std::to_string(ROWS) + "+0+0",
                                     "-u8", "-fn", font, "-b", "0", "-bw", "0", "+sb", "-bg", "white"};
    args.insert(args.end(), k.xterm_args.begin(), k.xterm_args.end());
    args.insert(args.end(), {"-e", "sh", "-c", "echo $WINDOWID > \"$0\"; exec \"$1\" \"$2\" --hold-at \"$3\" 2>\"$4\"",
                             winid, EXE, k.option, std::to_string(k.frame), err});
    const pid_t xt = spawn(args, environment({"DISPLAY=" + x.name, "LC_ALL=C.UTF-8"}), "/dev/null", "/dev/null");
    Window w = 0;
    for (int i = 0; i < 200 && w == 0; ++i) {
      const std::string id = slurp(winid);
      if (!id.empty() && id.back() == '\n') w = std::stoul(id);
      usleep(50000);
    }
    ASSERT_NE(w, 0u) << "xterm gave no window";
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    const int cw = a.width / COLS;
    const int ch = a.height / ROWS;
    const term_layout l = plan_picture(k.expect, {COLS, ROWS, cw, ch, 2048, 2048});
    const shown_frame f = captured(k.frame, {k.frame}).at(k.frame);
    // Until the picture is complete (bounded): it is held, so it settles.
    // A slow build (sanitizers, a loaded machine) encodes large images more
    // slowly than the refresh, which stretches the way to the held frame.
    int wrong = -1;
    std::string first;
    std::vector<uint32_t> px;
    for (int i = 0; i < 600 && wrong != 0; ++i) {
      usleep(150000);
      ASSERT_TRUE(grab(d, w, a.width, a.height, px));
      wrong = mismatches(px, a.width, l, cw, ch, f, first);
    }
    EXPECT_EQ(wrong, 0) << first << " (cells " << cw << "x" << ch << "; " << slurp(err) << ")";
    kill(xt, SIGTERM);
    wait_exit(xt, 10);
    unlink(winid.c_str());
    unlink(err.c_str());
  }
  XCloseDisplay(d);
}


// kitty scales the 320x200 image over its cells itself, smoothly: the picture
// is found in the window (its background is white), must be 4:3 within a
// cell, and each pixel whose source pixel and its neighbours share one colour
// must show that colour exactly.
TEST(TerminalKitty, HeldFrameShowsAsTheCapturedFrameScaled) {
  virtual_display x;
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.log);
  Display* d = XOpenDisplay(x.name.c_str());
  ASSERT_NE(d, nullptr);
  constexpr uint32_t FRAME = 150;
  const std::string winid = temp_file("winid");
  const std::string err = temp_file("err");
  const pid_t kt = spawn({"kitty", "--config", "NONE", "-o", "font_size=8", "-o", "remember_window_size=no", "-o",
                          "initial_window_width=1000", "-o", "initial_window_height=760", "-o",
                          "window_padding_width=0", "-o", "background=#ffffff", "sh", "-c",
                          "echo $WINDOWID > \"$0\"; exec \"$1\" --terminal --hold-at \"$2\" 2>\"$3\"", winid, EXE,
                          std::to_string(FRAME), err},
                         environment({"DISPLAY=" + x.name, "LIBGL_ALWAYS_SOFTWARE=1"}), "/dev/null", "/dev/null");
  Window w = 0;
  for (int i = 0; i < 300 && w == 0; ++i) {
    const std::string id = slurp(winid);
    if (!id.empty() && id.back() == '\n') w = std::stoul(id);
    usleep(50000);
  }
  ASSERT_NE(w, 0u) << "kitty gave no window";
  const shown_frame f = captured(FRAME, {FRAME}).at(FRAME);
  std::vector<uint32_t> px;
  int wrong = -1;
  int checked = 0;
  std::string first;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < 100 && wrong != 0; ++i) {
    usleep(150000);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    ASSERT_TRUE(grab(d, w, a.width, a.height, px));
    // The picture: everything that is not the terminal's white.
    x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
    for (int y = 0; y < a.height; ++y) {
      for (int xx = 0; xx < a.width; ++xx) {
        if (px[static_cast<size_t>(y * a.width + xx)] == 0xFFFFFF) continue;
        x0 = std::min(x0, xx), x1 = std::max(x1, xx), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
    if (x1 < x0 + 100 || y1 < y0 + 100) continue;
    const int w_px = x1 - x0 + 1;
    const int h_px = y1 - y0 + 1;
    wrong = 0;
    checked = 0;
    for (int y = 0; y < h_px; y += 2) {
      for (int xx = 0; xx < w_px; xx += 2) {
        const int sx = (2 * xx + 1) * 320 / (2 * w_px);
        const int sy = (2 * y + 1) * 200 / (2 * h_px);
        const uint8_t i0 = f.pixels[static_cast<size_t>(sy * 320 + sx)];
        bool even = true;
        for (int dy = -1; dy <= 1 && even; ++dy) {
          for (int dx = -1; dx <= 1 && even; ++dx) {
            const int nx = std::clamp(sx + dx, 0, 319);
            const int ny = std::clamp(sy + dy, 0, 199);
            even = rgb_of(f.dac.data(), f.pixels[static_cast<size_t>(ny * 320 + nx)]) == rgb_of(f.dac.data(), i0);
          }
        }
        if (!even) continue;
        ++checked;
        const uint32_t got = px[static_cast<size_t>((y0 + y) * a.width + x0 + xx)];
        const uint32_t want = rgb_of(f.dac.data(), i0);
        if (got != want && wrong++ == 0) {
          char b[96];
          std::snprintf(b, sizeof b, "pixel %d,%d is %06x, not %06x", x0 + xx, y0 + y, got, want);
          first = b;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << first << " (" << slurp(err) << ")";
  EXPECT_GT(checked, 10000);
  // 4:3 within a cell either way (kitty's cells at this size are under 20 pixels).
  const int w_px = x1 - x0 + 1;
  const int h_px = y1 - y0 + 1;
  EXPECT_NEAR(w_px * 3, h_px * 4, 4 * 20) << w_px << "x" << h_px;
  kill(kt, SIGTERM);
  wait_exit(kt, 10);
  unlink(winid.c_str());
  unlink(err.c_str());
  XCloseDisplay(d);
}


// --hold-at holds the window too: the stars, which move every frame, stand
// still in two looks half a second apart, and a key still ends it.
TEST(HoldAt, TheWindowHoldsTheFrameUntilAKey) {
  virtual_display x;
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.log);
  const std::vector<std::string> env = environment({"DISPLAY=" + x.name});
  std::vector<std::string> intro_env = environment({"DISPLAY=" + x.name, "ASAN_OPTIONS=detect_leaks=0"});
  const std::string err = temp_file("err");
  const pid_t intro = spawn({EXE, "--window", "--hold-at", "60"}, intro_env, "/dev/null", err);
  const std::string id = intro_window(env);
  if (id.empty()) {
    kill(intro, SIGKILL);
    wait_exit(intro, 10);
    FAIL() << "no window appeared: " << slurp(err);
  }
  Display* d = XOpenDisplay(x.name.c_str());
  ASSERT_NE(d, nullptr);
  const Window w = std::stoul(id);
  usleep(2000000);  // frame 60 is on view after 0.86 s
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
  std::vector<uint32_t> first;
  std::vector<uint32_t> second;
  ASSERT_TRUE(grab(d, w, a.width, a.height, first));
  usleep(500000);
  ASSERT_TRUE(grab(d, w, a.width, a.height, second));
  XCloseDisplay(d);
  EXPECT_TRUE(first == second) << "the picture moved while held";
  std::vector<uint32_t> colours(first.begin(), first.end());
  std::sort(colours.begin(), colours.end());
  EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 20) << "a picture, not a blank window";
  int status = -1;
  for (int attempt = 0; attempt < 3 && status < 0; ++attempt) {
    wait_exit(spawn({"xdotool", "key", "--window", id, "space"}, env, "/dev/null", "/dev/null"), 20);
    status = wait_exit(intro, 5, false);
  }
  if (status < 0) status = wait_exit(intro, 0);
  EXPECT_EQ(status, 0) << slurp(err);
  unlink(err.c_str());
}

}  // namespace
