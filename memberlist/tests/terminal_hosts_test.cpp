// memberlist in the multiplexers, as Debian packages them: tmux relaying to
// a client on a 256 kbit/s link ends the picture within a second of the
// key; GNU screen shows the frame in the nearest of its 256 colours, with no
// query printed; each on a pty of its own whose far end answers like xterm.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture_run.h"
#include "cells.h"
#include "child_process.h"
#include "layout.h"
#include "terminal_pty.h"
#include "terminal_screen.h"

namespace {

const std::string EXE = TERMINAL_EXE;

// Outside any multiplexer, in a terminal like xterm.
std::vector<std::string> outer_env() {
  std::vector<std::string> env;
  for (const std::string& v : environment({"TERM=xterm-256color", "LC_ALL=C.UTF-8"})) {
    if (v.rfind("TMUX", 0) != 0 && v.rfind("STY=", 0) != 0) env.push_back(v);
  }
  return env;
}

void run_quietly(const std::vector<std::string>& args) { wait_exit(spawn(args, environment({}), "/dev/null", "/dev/null"), 10); }

// The intro's frame n from the capture layer.
shown_frame captured_frame(uint32_t n) {
  const uint32_t saved_random = random_state;
  uint8_t saved_palette[768];
  std::memcpy(saved_palette, palette, sizeof palette);
  random_state = 1;
  capture_config config;
  config.keep = {n};
  config.key_after = n;
  run_intro(config);
  shown_frame f = capture_result().kept.at(0);
  std::memcpy(palette, saved_palette, sizeof palette);
  random_state = saved_random;
  return f;
}

TEST(TerminalTmux, ARelayAt256KbitEndsThePictureWithinASecondOfTheKey) {
  const std::string dir = temp_file("tmux");
  unlink(dir.c_str());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string sock = dir + "/s";
  const std::string inner = "\"$0\" --terminal; echo MEMBERLIST-ENDED; sleep 30";
  pty_child c = spawn_in_pty({"tmux", "-S", sock, "-f", "/dev/null", "new-session", "sh", "-c", inner, EXE},
                             outer_env(), 160, 50, 8, 16);
  ASSERT_GT(c.pid, 0);
  terminal_relay relay;
  relay.master = c.master;
  relay.attributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";  // xterm's own
  relay.bytes_per_s = 32000;
  relay.pump(8);
  const size_t played = relay.stream.size();
  EXPECT_GT(played, 100000u) << "the picture went through tmux";
  EXPECT_EQ(relay.stream.find("i=31"), std::string::npos) << "the kitty query leaked";
  relay.answer("x");
  const double ended = relay.pump_until("MEMBERLIST-ENDED", played, 30);
  std::printf("[ figures  ] tmux over 256 kbit/s: %zu bytes in 8 s, the picture ended %.2f s after the key\n", played,
              ended);
  run_quietly({"tmux", "-S", sock, "kill-server"});
  relay.bytes_per_s = 0;
  relay.pump(0.5);
  wait_exit(c.pid, 10);
  close(c.master);
  close(c.slave);
  unlink(sock.c_str());
  rmdir(dir.c_str());
  EXPECT_GE(ended, 0) << "the shell after memberlist never showed";
  EXPECT_LT(ended, 1.0) << "seconds from the key to the end of the picture";
}

// GNU screen on a pty answering like xterm: the held frame in the nearest
// 256 colours, every cell, and no query text anywhere on the screen.
void screen_run(uint32_t frame) {
  constexpr int COLS = 100;
  constexpr int ROWS = 40;
  const shown_frame f = captured_frame(frame);
  const std::string name = "memberlist-test-" + std::to_string(getpid());
  pty_child c = spawn_in_pty({"screen", "-S", name, "-c", "/dev/null", EXE, "--terminal", "--hold-at", std::to_string(frame)},
                             outer_env(), COLS, ROWS, 8, 16);
  ASSERT_GT(c.pid, 0);
  terminal_relay relay;
  relay.master = c.master;
  relay.attributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
  relay.pump(3.5 + frame / 70.0);  // past the frame's time
  uint32_t xterm[256];
  for (int k = 0; k < 256; ++k) xterm[k] = xterm256_rgb(static_cast<uint8_t>(k));
  fake_terminal screen(COLS, ROWS, xterm);
  screen.feed(relay.stream);
  relay.answer("x");
  relay.pump(1);
  EXPECT_EQ(wait_exit(c.pid, 10), 0);
  close(c.master);
  close(c.slave);
  // screen tells the intro no cell size.
  const term_layout l = plan_picture(term_encoder::cells_256, {COLS, ROWS, 0, 0, 0, 0});
  const std::vector<uint8_t> want = cells_expected(f.pixels, f.dac.data(), l);
  int wrong = 0;
  int text = 0;
  std::string first;
  for (int r = 0; r < ROWS; ++r) {
    for (int col = 0; col < COLS; ++col) {
      const uint32_t ch = screen.character(r, col);
      if (ch != 0 && ch != ' ' && ch != 0x2580 && ch != 0x2584 && ch != 0x2588) {
        if (text++ == 0) first = "a character " + std::to_string(ch) + " at " + std::to_string(r) + "," + std::to_string(col);
      }
    }
  }
  EXPECT_EQ(text, 0) << first << ": query text on the screen";
  for (int r = 0; r < l.rows; ++r) {
    for (int col = 0; col < l.cols; ++col) {
      uint32_t top = 0;
      uint32_t bottom = 0;
      const bool drawn = screen.cell(l.row + r, l.col + col, top, bottom);
      const uint32_t want_top = xterm256_rgb(nearest_xterm256(rgb_of(f.dac.data(), at(want, l, col, 2 * r))));
      const uint32_t want_bottom =
          xterm256_rgb(nearest_xterm256(rgb_of(f.dac.data(), at(want, l, col, 2 * r + 1))));
      if (!drawn || top != want_top || bottom != want_bottom) {
        if (wrong++ == 0) {
          char said[120];
          std::snprintf(said, sizeof said, "cell %d,%d shows %06x over %06x, not %06x over %06x", r, col, top, bottom,
                        want_top, want_bottom);
          first = said;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << first;
}

TEST(TerminalScreen, CellsShowTheFrameInTheNearest256ColoursAndNoQuery) {
  // The logo and the member list.
  for (const uint32_t frame : {150u, 850u}) {
    SCOPED_TRACE(frame);
    screen_run(frame);
  }
}

// The Linux console: nothing asked that it would print (kitty graphics,
// palette and cell-size queries), no alternate screen it does not have, the
// console's own 16 colours, and the screen cleared at the end.
TEST(TerminalConsole, SixteenColoursNoQueryPrintedTheScreenClearedAtTheEnd) {
  std::vector<std::string> env;
  for (const std::string& v : outer_env()) {
    if (v.rfind("TERM=", 0) != 0) env.push_back(v);
  }
  env.push_back("TERM=linux");
  pty_child c = spawn_in_pty({EXE, "--terminal"}, env, 100, 37, 0, 0);
  ASSERT_GT(c.pid, 0);
  terminal_relay relay;
  relay.master = c.master;
  relay.attributes = "\x1b[?6c";  // as the console answers
  relay.pump(4);
  relay.answer("x");
  relay.pump(1);
  EXPECT_EQ(wait_exit(c.pid, 10), 0);
  close(c.master);
  close(c.slave);
  const std::string& out = relay.stream;
  for (const char* printed : {"\x1b_G", "\x1b]4;", "\x1b]104", "\x1b[16t", "\x1b[?2;", "\x1b[?1049"}) {
    EXPECT_EQ(out.find(printed), std::string::npos) << "sent " << printed + 1;
  }
  EXPECT_EQ(out.find("38;"), std::string::npos) << "a colour the console does not have";
  EXPECT_NE(out.find("\xE2\x96"), std::string::npos) << "cells drawn";
  int frames = 0;
  for (size_t at = out.find("\x1b[?2026h"); at != std::string::npos; at = out.find("\x1b[?2026h", at + 1)) ++frames;
  EXPECT_GT(frames, 50);
  const std::string end = "\x1b[?25h\x1b[2J\x1b[H";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end) << "the cursor back and the screen cleared, last";
}

}  // namespace
