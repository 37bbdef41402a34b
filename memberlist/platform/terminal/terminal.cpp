// The terminal device. It draws on its own open of the terminal on standard
// output, non-blocking, so a slow link never stops the clock: a frame is
// sent whole or not at all, and the next one only once the terminal has
// answered the status request sent after it, so no more than about a frame
// waits anywhere between here and the screen (over SSH the local queue is
// always empty, so only a round trip can tell). Frames due meanwhile are
// dropped. The signals that end or resize it are let in only while it
// waits in ppoll, so they are handled here in order, never inside a
// handler; every way out puts the terminal back as it was found.
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "answers.h"
#include "cells.h"
#include "kitty.h"
#include "sixels.h"

bool terminal_encoder_forced = false;
term_encoder terminal_encoder_wanted = term_encoder::cells;

namespace {

constexpr uint64_t MS = 1000000;
// How long the terminal has to answer the queries at start.
constexpr uint64_t QUERY_WAIT_NS = 1500 * MS;
// An ESC with nothing after it this long is the Escape key.
constexpr uint64_t LONE_ESCAPE_NS = 80 * MS;
// A status answer not back by then is taken as lost.
constexpr uint64_t ANSWER_LOST_NS = 3000 * MS;
// What the way out waits, at most, for a slow link to take the last bytes.
constexpr uint64_t CLOSE_WAIT_NS = 700 * MS;

const int HANDLED[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH};
constexpr int HANDLED_COUNT = sizeof HANDLED / sizeof HANDLED[0];

int fd = -1;
bool opened = false;
bool exit_hook = false;
termios saved_termios;
sigset_t saved_mask;
sigset_t wait_mask;  // in effect only inside ppoll: our signals let in
struct sigaction saved_actions[HANDLED_COUNT];
struct sigaction saved_pipe;
volatile sig_atomic_t ending_signal = 0;
volatile sig_atomic_t resized = 0;
bool resize_told = false;  // a sleep already returned early for this resize

uint64_t start_ns = 0;
std::string input;         // read, not yet taken apart
uint64_t input_since = 0;  // when the incomplete bytes at its front arrived
std::deque<uint8_t> keys;
std::string output;  // the frame being written
size_t output_at = 0;
bool awaiting_answer = false;
uint64_t asked_at = 0;
bool answers = false;  // the terminal answers queries
bool link_lost = false;

// What the terminal said at start.
bool attributes_seen = false;
bool kitty_ok = false;
bool palette_ok = false;
bool sixel_ok = false;
int answered_cell_w = 0;
int answered_cell_h = 0;
int answered_graphic_w = 0;
int answered_graphic_h = 0;
bool cursor_awaited = false;  // a cursor position report is due
int answered_column = 0;      // the column it gave

term_encoder encoder = term_encoder::cells;
term_layout layout;
cells_state cells;
sixel_state sixel;
kitty_state kitty;
bool replan = true;
// What went out: told to the bench at close (MEMBERLIST_REFRESH_LOG).
struct {
  uint64_t frames_sent;
  uint64_t frames_dropped;
  uint64_t bytes_sent;
} figures{};

uint64_t clock_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void on_signal(int s) {
  if (s == SIGWINCH) {
    resized = 1;
  } else {
    ending_signal = s;
  }
}

void flush_output() {
  while (output_at < output.size()) {
    const ssize_t n = write(fd, output.data() + output_at, output.size() - output_at);
    if (n > 0) {
      output_at += static_cast<size_t>(n);
      figures.bytes_sent += static_cast<uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN) link_lost = true;
      return;
    }
  }
  output.clear();
  output_at = 0;
}

void take_answer(const term_answer& a) {
  switch (a.kind) {
    case term_input::status_report:
      awaiting_answer = false;
      break;
    case term_input::device_attributes:
      attributes_seen = true;
      sixel_ok = attributes_have_sixel(a);
      break;
    case term_input::kitty_graphics:
      if (a.id == 31) kitty_ok = a.ok;
      break;
    case term_input::cell_size:
      answered_cell_h = a.params[1];
      answered_cell_w = a.params[2];
      break;
    case term_input::graphics_attributes:
      if (a.params[0] == 2 && a.params[1] == 0 && a.count >= 4) {
        answered_graphic_w = a.params[2];
        answered_graphic_h = a.params[3];
      }
      break;
    case term_input::palette_colour:
      if (a.ok) palette_ok = true;
      break;
    case term_input::cursor_position:
      cursor_awaited = false;
      answered_column = a.params[1];
      break;
    default:
      break;
  }
}

// Reads what the terminal has sent and takes it apart into keys and answers.
void take_input() {
  if (fd < 0) return;
  for (;;) {
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      if (input.empty()) input_since = clock_ns();
      input.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // End of file or an error other than "nothing yet": the terminal is gone.
    if (n == 0 || errno != EAGAIN) link_lost = true;
    break;
  }
  while (!input.empty()) {
    const term_answer a =
        parse_term_input(reinterpret_cast<const uint8_t*>(input.data()), input.size(), cursor_awaited);
    size_t used = a.length;
    if (a.kind == term_input::incomplete) {
      if (clock_ns() - input_since < LONE_ESCAPE_NS) break;
      used = 1;  // nothing completed it: a key after all
      keys.push_back(static_cast<uint8_t>(input[0]));
    } else if (a.kind == term_input::key) {
      for (size_t i = 0; i < used; ++i) keys.push_back(static_cast<uint8_t>(input[i]));
    } else {
      take_answer(a);
    }
    input.erase(0, used);
    input_since = clock_ns();
  }
}

// Waits at most `ns` for the terminal to send or take bytes, or a signal.
void wait_io(uint64_t ns) {
  pollfd p{fd, static_cast<short>(POLLIN | (output_at < output.size() ? POLLOUT : 0)), 0};
  timespec ts{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
  const int r = ppoll(&p, 1, &ts, &wait_mask);
  if (r <= 0) return;
  if (p.revents & POLLOUT) flush_output();
  if (p.revents & POLLIN) take_input();
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) link_lost = true;
}

// Writes `s` whole, waiting up to `ns` for a slow link; false when it could not.
bool write_all(const std::string& s, uint64_t ns) {
  output = s;
  output_at = 0;
  const uint64_t until = clock_ns() + ns;
  flush_output();
  while (output_at < output.size() && !link_lost) {
    const uint64_t now = clock_ns();
    if (now >= until) return false;
    wait_io(until - now);
  }
  return !link_lost;
}

[[noreturn]] void end_now(int status) {
  terminal_close();
  std::exit(status);
}

// A signal that ends the program, or the terminal gone: out at once.
void check_ends() {
  if (ending_signal != 0) {
    const int s = ending_signal;
    terminal_close();
    signal(s, SIG_DFL);
    raise(s);
    std::_Exit(128 + s);
  }
  if (link_lost) end_now(1);
}

void plan() {
  term_size size;
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.cols = ws.ws_col;
    size.rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      size.cell_w = ws.ws_xpixel / ws.ws_col;
      size.cell_h = ws.ws_ypixel / ws.ws_row;
    }
  }
  if (size.cell_w == 0 || size.cell_h == 0) {
    size.cell_w = answered_cell_w;
    size.cell_h = answered_cell_h;
  }
  size.graphic_w = answered_graphic_w;
  size.graphic_h = answered_graphic_h;
  layout = plan_picture(encoder, size);
  if (encoder == term_encoder::sixel) {
    sixel_begin(sixel, layout);
  } else if (encoder == term_encoder::kitty) {
    kitty_begin(kitty, layout);
  } else {
    cells_begin(cells, layout, encoder == term_encoder::cells);
  }
}

// Until the device attributes come back (they answer after everything
// asked before them), a signal, or the terminal gone; bounded.
void await_attributes() {
  const uint64_t until = clock_ns() + QUERY_WAIT_NS;
  while (!attributes_seen && !link_lost && ending_signal == 0) {
    const uint64_t now = clock_ns();
    if (now >= until) break;
    wait_io(until - now);
  }
  check_ends();
}

term_encoder choose_encoder() {
  if (terminal_encoder_forced) return terminal_encoder_wanted;
  if (kitty_ok) return term_encoder::kitty;
  if (sixel_ok) return term_encoder::sixel;
  // Without an answer to the palette query, OSC 4 may not be understood.
  return palette_ok ? term_encoder::cells : term_encoder::cells_rgb;
}

// Under su or sudo -u the terminal's own path belongs to the user who
// logged in; the controlling terminal, open to anyone, serves when standard
// output is that terminal. The first open's error stands otherwise.
int open_controlling_terminal() {
  const int first_error = errno;
  const int t = tcgetsid(STDOUT_FILENO) == getsid(0) ? open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (t < 0) errno = first_error;
  return t;
}

}  // namespace

bool terminal_open() {
  if (opened) return true;
  if (!isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "memberlist: cannot play in the terminal: standard output is not a terminal\n");
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) {
    std::fprintf(stderr, "memberlist: cannot play in the terminal: TERM=dumb draws no colours or cells\n");
    return false;
  }
  const char* name = ttyname(STDOUT_FILENO);
  fd = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (fd < 0) fd = open_controlling_terminal();
  if (fd < 0 || tcgetattr(fd, &saved_termios) != 0) {
    std::fprintf(stderr, "memberlist: cannot play in the terminal: %s: %s\n", name != nullptr ? name : "stdout",
                 std::strerror(errno));
    if (fd >= 0) close(fd);
    fd = -1;
    return false;
  }
  // Our signals wait while the intro works and come in only inside ppoll.
  sigset_t ours;
  sigemptyset(&ours);
  for (int s : HANDLED) sigaddset(&ours, s);
  sigprocmask(SIG_BLOCK, &ours, &saved_mask);
  wait_mask = saved_mask;
  for (int s : HANDLED) sigdelset(&wait_mask, s);
  ending_signal = 0;
  resized = 0;
  for (int i = 0; i < HANDLED_COUNT; ++i) {
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(HANDLED[i], &sa, &saved_actions[i]);
  }
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &saved_pipe);

  termios raw = saved_termios;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  opened = true;
  if (!exit_hook) {
    std::atexit(terminal_close);
    exit_hook = true;
  }
  start_ns = clock_ns();
  input.clear();
  keys.clear();
  output.clear();
  output_at = 0;
  awaiting_answer = false;
  link_lost = false;
  figures = {0, 0, 0};

  // The alternate screen, no cursor; then what the terminal can draw, the
  // device attributes last: every terminal answers them, after the others.
  write_all(
      "\x1b[?1049h\x1b[?25l\x1b[m\x1b[2J"
      "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
      "\x1b]4;0;?\x1b\\"
      "\x1b[16t"
      "\x1b[c",
      QUERY_WAIT_NS);
  await_attributes();
  answers = attributes_seen;
  if (answers && sixel_ok) {
    // Only a sixel terminal is asked how large an image it takes.
    attributes_seen = false;
    write_all("\x1b[?2;1;0S\x1b[c", QUERY_WAIT_NS);
    await_attributes();
  }
  encoder = choose_encoder();
  if (answers && (encoder == term_encoder::cells || encoder == term_encoder::cells_rgb)) {
    // Half-blocks are UTF-8: one that takes one column says the terminal reads it so.
    cursor_awaited = true;
    answered_column = 0;
    write_all("\r\xE2\x96\x80\x1b[6n", QUERY_WAIT_NS);
    const uint64_t until = clock_ns() + QUERY_WAIT_NS;
    while (cursor_awaited && !link_lost && ending_signal == 0) {
      const uint64_t now = clock_ns();
      if (now >= until) break;
      wait_io(until - now);
    }
    cursor_awaited = false;
    check_ends();
    if (answered_column > 2) {
      terminal_close();
      std::fprintf(stderr, "memberlist: cannot play in the terminal: it does not read UTF-8, which its cells need\n");
      return false;
    }
  }
  replan = true;
  return true;
}

void terminal_present(const uint8_t* frame, const uint8_t* levels, uint64_t) {
  if (!opened) return;
  check_ends();
  take_input();
  if (resized != 0) {
    resized = 0;
    resize_told = false;
    replan = true;
  }
  const uint64_t now = clock_ns();
  if (awaiting_answer && now - asked_at > ANSWER_LOST_NS) awaiting_answer = false;
  if (output_at < output.size() || awaiting_answer) {
    ++figures.frames_dropped;
    return;
  }
  output.clear();
  output_at = 0;
  output += "\x1b[?2026h";  // one update, where the terminal knows how
  const size_t start = output.size();
  if (replan) {
    plan();
    output += "\x1b[m\x1b[2J";
    replan = false;
  }
  if (encoder == term_encoder::sixel || encoder == term_encoder::kitty) {
    const bool made = encoder == term_encoder::sixel ? sixel_picture(sixel, frame, levels, output)
                                                     : kitty_picture(kitty, frame, levels, output);
    if (!made) {
      output.clear();
      terminal_close();
      std::fprintf(stderr, "memberlist: cannot make the %s image (out of memory)\n",
                   encoder == term_encoder::sixel ? "sixel" : "PNG");
      std::exit(1);
    }
  } else {
    cells_encode(cells, frame, levels, output);
  }
  if (output.size() == start) {  // the picture on view already
    output.clear();
    return;
  }
  output += "\x1b[?2026l";
  if (answers) {
    output += "\x1b[5n";
    awaiting_answer = true;
    asked_at = now;
  }
  ++figures.frames_sent;
  flush_output();
  check_ends();
}

bool terminal_key_waiting() {
  if (!opened) return false;
  check_ends();
  take_input();
  check_ends();
  return !keys.empty();
}

uint8_t terminal_read_key() {
  if (!opened) return 0;
  for (;;) {
    check_ends();
    take_input();
    if (!keys.empty()) break;
    wait_io(input.empty() ? 1000 * MS : LONE_ESCAPE_NS);
  }
  const uint8_t c = keys.front();
  keys.pop_front();
  return c;
}

uint64_t terminal_now_ns() { return clock_ns() - start_ns; }

void terminal_sleep_until(uint64_t t_ns) {
  if (!opened) return;
  for (;;) {
    check_ends();
    take_input();
    check_ends();
    if (!keys.empty()) return;
    // Once per resize, so the picture is drawn again at the next boundary
    // without the caller's retries finding this still set and spinning.
    if (resized != 0 && !resize_told) {
      resize_told = true;
      return;
    }
    const uint64_t now = terminal_now_ns();
    if (now >= t_ns) return;
    uint64_t ns = t_ns - now;
    if (!input.empty()) ns = std::min(ns, LONE_ESCAPE_NS);
    wait_io(ns);
  }
}

void terminal_close() {
  if (!opened) return;
  opened = false;
  // A frame cut short would swallow what follows: let it finish, or cancel it.
  const bool cut = !link_lost && output_at < output.size() && !write_all(output.substr(output_at), CLOSE_WAIT_NS);
  std::string tail = cut ? "\x18\x1b\\" : "";
  tail += "\x1b[?2026l\x1b[m";
  if (encoder == term_encoder::kitty) tail += "\x1b_Ga=d,q=2\x1b\\";
  tail += "\x1b]104\x1b\\\x1b[?25h\x1b[?1049l";
  if (!link_lost) write_all(tail, CLOSE_WAIT_NS);
  output.clear();
  output_at = 0;
  // An answer still on its way would be echoed to whatever runs next: let
  // it come and go with the rest of what was typed at us.
  const uint64_t until = clock_ns() + CLOSE_WAIT_NS;
  while (awaiting_answer && !link_lost) {
    const uint64_t now = clock_ns();
    if (now >= until) break;
    wait_io(until - now);
  }
  tcflush(fd, TCIFLUSH);
  tcsetattr(fd, TCSANOW, &saved_termios);
  close(fd);
  fd = -1;
  if (std::getenv("MEMBERLIST_REFRESH_LOG") != nullptr) {
    // For memberlist-terminal-bench, as the window's refresh log is for memberlist-bench.
    static const char* const names[] = {"cells", "cells-rgb", "sixel", "kitty"};
    std::fprintf(stderr, "terminal %s %dx%d cells, %dx%d pixels: frames %llu dropped %llu bytes %llu\n",
                 names[static_cast<int>(encoder)], layout.cols, layout.rows, layout.px_w, layout.px_h,
                 static_cast<unsigned long long>(figures.frames_sent),
                 static_cast<unsigned long long>(figures.frames_dropped),
                 static_cast<unsigned long long>(figures.bytes_sent));
  }
  sigaction(SIGPIPE, &saved_pipe, nullptr);
  for (int i = 0; i < HANDLED_COUNT; ++i) sigaction(HANDLED[i], &saved_actions[i], nullptr);
  sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
}

