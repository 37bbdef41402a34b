// The terminal device. It draws on its own open of the terminal on standard
// output, non-blocking, so a slow link never stops the clock: a frame is
// sent whole or not at all, and the next one only once the terminal has
// answered the status request sent after it, so no more than about a frame
// waits anywhere between here and the screen (over SSH the local queue is
// always empty, so only a round trip can tell). Where no round trip tells
// (a multiplexer answers the request itself, or nothing answers at all) a
// byte and frame budget keeps the queue short instead. Frames due meanwhile
// are dropped. Sixel pictures are encoded on a thread of their own and sent
// only while they are still the newest. The signals that end, stop or
// resize it are let in only while it waits in ppoll, so they are handled
// here in order, never inside a handler; every way out, and a stop, puts
// the terminal back as it was found.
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
#include <vector>

#include "answers.h"
#include "dispatch.h"
#include "encoding.h"
#include "refresh.h"

bool terminal_encoder_forced = false;
term_encoder terminal_encoder_wanted = term_encoder::cells;
bool terminal_shape_forced = false;
term_shape terminal_shape_wanted = term_shape::halves;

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

// The budgets where no status answer paces the frames: what a 1 Mbit/s link
// takes with room to spare, so that a key ends the picture within a second;
// through a multiplexer, what it relays to a slow client without a backlog.
constexpr double SILENT_BYTES_PER_S = 100000;
constexpr double SILENT_FRAMES_PER_S = 30;
constexpr double RELAYED_BYTES_PER_S = 20000;
constexpr double RELAYED_FRAMES_PER_S = 25;

const int HANDLED[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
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
volatile sig_atomic_t stop_asked = 0;
volatile sig_atomic_t continued = 0;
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
bool update_open = false;  // a synchronized update begun and not yet ended on the terminal
// Pacing without status answers: bytes and frames may go while these are not negative.
bool budgeted = false;
double byte_rate = 0;
double frame_rate = 0;
double byte_credit = 0;
double frame_credit = 0;
uint64_t credit_at = 0;

// What the terminal said at start.
bool attributes_seen = false;
bool kitty_ok = false;
bool palette_ok = false;
bool sixel_ok = false;
bool dev_attributes_vt100 = false;  // "?1;2c": a VT100 with advanced video, as tmux and screen answer
int answered_cell_w = 0;
int answered_cell_h = 0;
int answered_graphic_w = 0;
int answered_graphic_h = 0;
bool cursor_awaited = false;  // a cursor position report is due
int answered_column = 0;      // the column it gave
int answered_registers = 0;   // sixel colour registers, once asked for 256
// What the terminal's palette entries were before the intro set them ("" unanswered).
std::string saved_colours[256];
bool palette_read = false;

// Who draws the screen: the terminal itself, a multiplexer relaying it, the Linux console.
enum class host { terminal, multiplexer, console };
host screen_host = host::terminal;

term_encoder encoder = term_encoder::cells;
term_shape shape = term_shape::halves;
term_layout layout;
term_encoding encoding;
bool replan = true;
bool clear_first = false;  // the next picture starts with a cleared screen
bool threaded = false;     // pictures encoded on the encoding thread
uint64_t presents = 0;     // pictures handed over, the intro's own frame count
// What went out: told to the bench at close (MEMBERLIST_REFRESH_LOG).
struct {
  uint64_t frames_sent;
  uint64_t frames_dropped;
  uint64_t bytes_sent;
} figures{};
bool logging = false;
struct picture_mark {
  uint64_t frame;  // the intro's frame number
  uint64_t t_ns;   // when it went out, on the device clock
};
std::vector<picture_mark> pictures;
struct offer_mark {
  uint64_t frame;     // the intro's frame number
  uint64_t boundary;  // the refresh boundary it was handed over at
};
std::vector<offer_mark> offers;  // new pictures handed to the encoding thread
uint64_t last_boundary = 0;      // of the picture handed over last

uint64_t clock_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void on_signal(int s) {
  if (s == SIGWINCH) {
    resized = 1;
  } else if (s == SIGTSTP) {
    stop_asked = 1;
  } else if (s == SIGCONT) {
    continued = 1;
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

void take_answer(const term_answer& a, const char* bytes) {
  switch (a.kind) {
    case term_input::status_report:
      awaiting_answer = false;
      break;
    case term_input::device_attributes:
      attributes_seen = true;
      sixel_ok = attributes_have_sixel(a);
      dev_attributes_vt100 = a.count == 2 && a.params[0] == 1 && a.params[1] == 2;
      break;
    case term_input::kitty_graphics:
      if (a.id == 31) kitty_ok = a.ok;
      break;
    case term_input::cell_size:
      answered_cell_h = a.params[1];
      answered_cell_w = a.params[2];
      break;
    case term_input::graphics_attributes:
      if (a.params[0] == 1 && a.params[1] == 0 && a.count >= 3) answered_registers = a.params[2];
      if (a.params[0] == 2 && a.params[1] == 0 && a.count >= 4) {
        answered_graphic_w = a.params[2];
        answered_graphic_h = a.params[3];
      }
      break;
    case term_input::palette_colour:
      if (a.ok) palette_ok = true;
      if (a.ok && palette_read && a.params[0] >= 0 && a.params[0] < 256) {
        saved_colours[a.params[0]].assign(bytes + a.params[1], static_cast<size_t>(a.params[2]));
      }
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
      take_answer(a, input.data());
    }
    input.erase(0, used);
    input_since = clock_ns();
  }
}

// Waits at most `ns` for the terminal to send or take bytes, or a signal.
// Returns early, too, when the encoding thread has a picture ready.
void wait_io(uint64_t ns) {
  pollfd p[2] = {{fd, static_cast<short>(POLLIN | (output_at < output.size() ? POLLOUT : 0)), 0},
                 {threaded ? encoding_ready_fd() : -1, POLLIN, 0}};
  timespec ts{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
  const int r = ppoll(p, 2, &ts, &wait_mask);
  if (r <= 0) return;
  if (p[0].revents & POLLOUT) flush_output();
  if (p[0].revents & POLLIN) take_input();
  if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) link_lost = true;
  // Woken once for a ready picture: the callers look for it whatever the link.
  if (p[1].revents & POLLIN) encoding_wake_taken();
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

// The encoder sets the terminal's palette entries: they are read first and put back.
bool palette_set() { return term_encoder_of(encoder).need == term_need::palette_entries; }

// What puts the terminal's screen back as the intro found it (but for the
// terminal's modes, which are the caller's): a frame cut short cancelled,
// the update ended, the user's palette entries, the cursor, the main screen.
std::string hand_back(bool cut) {
  std::string tail = cut ? "\x18\x1b\\" : "";
  if (update_open) tail += "\x1b[?2026l";
  update_open = false;
  tail += "\x1b[m";
  if (term_encoder_of(encoder).need == term_need::kitty_graphics) tail += "\x1b_Ga=d,q=2\x1b\\";
  if (palette_set()) {
    for (int k = 0; k < 256; ++k) {
      if (saved_colours[k].empty()) {
        tail += "\x1b]104;" + std::to_string(k) + "\x1b\\";
      } else {
        tail += "\x1b]4;" + std::to_string(k) + ";" + saved_colours[k] + "\x1b\\";
      }
    }
  }
  // The sixel colour registers as they were.
  if (term_encoder_of(encoder).need == term_need::sixel_256 && answered_registers > 0) tail += "\x1b[?1;2S";
  tail += "\x1b[?25h";
  // The console has no other screen to go back to: it is cleared instead.
  tail += screen_host == host::console ? "\x1b[2J\x1b[H" : "\x1b[?1049l";
  return tail;
}

// Lets the frame on its way finish, or cuts it; true when it was cut.
bool finish_output() {
  const bool cut = !link_lost && output_at < output.size() && !write_all(output.substr(output_at), CLOSE_WAIT_NS);
  if (!cut && output_at >= output.size()) update_open = false;
  output.clear();
  output_at = 0;
  return cut;
}

void set_raw() {
  termios raw = saved_termios;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
}

const char* take_screen() {
  return screen_host == host::console ? "\x1b[?25l\x1b[m\x1b[2J" : "\x1b[?1049h\x1b[?25l\x1b[m\x1b[2J";
}

// After a continue: once the intro is in the foreground again, the terminal
// is taken as at the start and the picture drawn whole.
void take_back() {
  while (tcgetpgrp(fd) != getpgrp() && ending_signal == 0 && !link_lost) {
    timespec ts{0, 200000000};
    ppoll(nullptr, 0, &ts, &wait_mask);
  }
  if (ending_signal != 0 || link_lost) return;
  set_raw();
  write_all(take_screen(), CLOSE_WAIT_NS);
  awaiting_answer = false;
  input.clear();
  replan = true;
}

// A stop asked from outside: the terminal handed back, then stopped for
// real; on continue, taken again.
void stop_here() {
  stop_asked = 0;
  const bool cut = finish_output();
  write_all(hand_back(cut), CLOSE_WAIT_NS);
  tcflush(fd, TCIFLUSH);
  tcsetattr(fd, TCSANOW, &saved_termios);
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours{};
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until continued
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  // The continue that woke us is this one: not another to handle later.
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  timespec none{0, 0};
  sigtimedwait(&cont, nullptr, &none);
  continued = 0;
  take_back();
}

// A signal that ends the program, or the terminal gone: out at once. A stop
// or a continue is taken care of here too.
void check_ends() {
  if (ending_signal != 0) {
    const int s = ending_signal;
    terminal_close();
    signal(s, SIG_DFL);
    raise(s);
    std::_Exit(128 + s);
  }
  if (link_lost) end_now(1);
  if (stop_asked != 0) {
    stop_here();
  } else if (continued != 0) {
    // Stopped where no handler could see it (SIGSTOP): the terminal may
    // have been taken meanwhile.
    continued = 0;
    take_back();
  }
  if (ending_signal != 0 || link_lost) check_ends();
}

void start_encoder() { encoder_begin(encoding, layout); }
void make_on_thread(const uint8_t* frame, const uint8_t* levels, std::string& out) {
  encoder_make(encoding, frame, levels, out);
}
void shown_from_thread(const uint8_t* frame, const uint8_t* levels) { encoder_shown(encoding, frame, levels); }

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
  layout = plan_picture(encoder, size, shape);
  if (threaded) {
    encoding_change(start_encoder);
  } else {
    start_encoder();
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

// Asks `queries` and the device attributes after them, and waits for those.
void ask(const std::string& queries) {
  attributes_seen = false;
  write_all(queries + "\x1b[c", QUERY_WAIT_NS);
  await_attributes();
}

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

bool term_starts(const char* term, const char* prefix) {
  return term != nullptr && std::strncmp(term, prefix, std::strlen(prefix)) == 0;
}

// Quadrants where the terminal is known to draw block elements itself, so
// that they join whatever its font: VTE, Konsole, WezTerm, foot, Alacritty.
term_shape choose_shape() {
  if (terminal_shape_forced) return terminal_shape_wanted;
  if (screen_host != host::terminal) return term_shape::halves;
  const char* term = std::getenv("TERM");
  const char* program = std::getenv("TERM_PROGRAM");
  const bool draws_blocks = env_set("VTE_VERSION") || env_set("KONSOLE_VERSION") ||
                            (program != nullptr && std::strcmp(program, "WezTerm") == 0) ||
                            term_starts(term, "foot") || term_starts(term, "alacritty") || term_starts(term, "wezterm");
  return draws_blocks ? term_shape::quadrants : term_shape::halves;
}

bool need_met(term_need need) {
  switch (need) {
    case term_need::kitty_graphics:
      return kitty_ok && screen_host != host::console;
    case term_need::sixel_256:
      // A sixel image names up to 256 registers: a terminal that keeps fewer gets cells.
      return sixel_ok && (answered_registers == 0 || answered_registers >= 256) && screen_host != host::console;
    case term_need::palette_entries:
      // A multiplexer keeps no palette of ours; without an answer to the
      // palette query, OSC 4 may not be understood.
      return palette_ok && screen_host == host::terminal;
    case term_need::colour_24:
      // A multiplexer may not pass 24-bit colour.
      return screen_host == host::terminal;
    case term_need::colour_256:
      return screen_host != host::console;
    case term_need::colour_16:
      return true;
  }
  return false;
}

term_encoder choose_encoder() {
  if (terminal_encoder_forced) return terminal_encoder_wanted;
  const term_encoder_row* best = nullptr;
  for (const term_encoder_row& r : TERM_ENCODERS) {
    if (need_met(r.need) && (best == nullptr || r.preference > best->preference)) best = &r;
  }
  return best != nullptr ? best->encoder : term_encoder::cells_16;
}


// Whether a frame may go now: the one before through, and answered or
// within the budget.
bool link_ready(uint64_t now) {
  if (output_at < output.size() || awaiting_answer) return false;
  if (!budgeted) return true;
  const double dt = static_cast<double>(now - credit_at) / 1e9;
  credit_at = now;
  byte_credit = std::min(byte_credit + byte_rate * dt, byte_rate / 20);
  frame_credit = std::min(frame_credit + frame_rate * dt, 1.0);
  return byte_credit >= 0 && frame_credit >= 1;
}

// Sends the frame in `output` (from `start` on, the rest its wrapping), or
// nothing when there is nothing in it.
void send_frame(size_t start, uint64_t now, uint64_t frame_number) {
  if (output.size() == start) {  // the picture on view already
    output.clear();
    return;
  }
  output += "\x1b[?2026l";
  if (answers && !budgeted) {
    output += "\x1b[5n";
    awaiting_answer = true;
    asked_at = now;
  }
  if (budgeted) {
    byte_credit -= static_cast<double>(output.size());
    frame_credit -= 1;
  }
  ++figures.frames_sent;
  if (logging) pictures.push_back({frame_number, now - start_ns});
  update_open = true;
  flush_output();
  if (output_at >= output.size()) update_open = false;
}

void begin_frame() {
  output.clear();
  output_at = 0;
  output += "\x1b[?2026h";  // one update, where the terminal knows how
}

// The thread's picture, when it is ready, still the newest, and the link free.
void send_ready() {
  if (!threaded || !opened) return;
  const uint64_t now = clock_ns();
  // Past the next boundary the picture may be another one: wait for it.
  if (now - start_ns >= refresh_boundary_ns(last_boundary + 1)) return;
  if (awaiting_answer && now - asked_at > ANSWER_LOST_NS) awaiting_answer = false;
  if (!link_ready(now)) return;
  begin_frame();
  const size_t start = output.size();
  if (clear_first) output += "\x1b[m\x1b[2J";
  uint64_t number = 0;
  if (!encoding_take(output, number)) {
    output.clear();
    return;
  }
  clear_first = false;
  send_frame(start, now, number);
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
  screen_host = host::terminal;
  if (term_starts(term, "linux")) {
    screen_host = host::console;
  } else if (env_set("TMUX") || env_set("STY") || term_starts(term, "screen") || term_starts(term, "tmux")) {
    screen_host = host::multiplexer;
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
  stop_asked = 0;
  continued = 0;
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

  set_raw();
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
  update_open = false;
  link_lost = false;
  palette_read = false;
  for (std::string& c : saved_colours) c.clear();
  answered_registers = 0;
  figures = {0, 0, 0};
  logging = std::getenv("MEMBERLIST_REFRESH_LOG") != nullptr;
  pictures.clear();
  offers.clear();
  if (logging) {
    pictures.reserve(1 << 16);
    offers.reserve(1 << 16);
  }
  presents = 0;

  // The alternate screen, no cursor; then what the terminal can draw, the
  // device attributes last: every terminal answers them, after the others.
  // The console and the multiplexers would print the graphics queries.
  write_all(take_screen(), QUERY_WAIT_NS);
  if (screen_host == host::terminal) {
    ask("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
        "\x1b]4;0;?\x1b\\"
        "\x1b[16t");
  } else {
    ask("");
  }
  answers = attributes_seen;
  // A VT100's answer, as multiplexers give, says nothing of a real terminal behind them.
  if (answers && screen_host == host::terminal && dev_attributes_vt100) screen_host = host::multiplexer;
  if (answers && sixel_ok) {
    // Only a sixel terminal is asked for 256 colour registers and how large an image it takes.
    ask("\x1b[?1;3;256S\x1b[?2;1;0S");
  }
  encoder = choose_encoder();
  shape = choose_shape();
  budgeted = !answers || screen_host == host::multiplexer;
  byte_rate = screen_host == host::multiplexer ? RELAYED_BYTES_PER_S : SILENT_BYTES_PER_S;
  frame_rate = screen_host == host::multiplexer ? RELAYED_FRAMES_PER_S : SILENT_FRAMES_PER_S;
  byte_credit = 0;
  frame_credit = 1;
  credit_at = clock_ns();
  if (answers && term_draws_cells(encoder)) {
    // Block elements are UTF-8: one that takes one column says the terminal reads it so.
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
  if (answers && palette_set() && palette_ok) {
    // The entries the intro sets, read first to be put back at the end.
    palette_read = true;
    std::string q;
    for (int k = 0; k < 256; ++k) q += "\x1b]4;" + std::to_string(k) + ";?\x1b\\";
    ask(q);
  }
  threaded = encoder_threadable(encoder) && encoding_start(make_on_thread, shown_from_thread);
  replan = true;
  return true;
}

void terminal_present(const uint8_t* frame, const uint8_t* levels, uint64_t boundary) {
  if (!opened) return;
  check_ends();
  take_input();
  ++presents;
  last_boundary = boundary;
  if (resized != 0) {
    resized = 0;
    resize_told = false;
    replan = true;
  }
  const uint64_t now = clock_ns();
  if (threaded) {
    if (replan) {
      plan();
      replan = false;
      clear_first = true;
    }
    if (encoding_offer(frame, levels, presents) && logging) offers.push_back({presents, boundary});
    if (!link_ready(now)) ++figures.frames_dropped;
    send_ready();
    check_ends();
    return;
  }
  if (awaiting_answer && now - asked_at > ANSWER_LOST_NS) awaiting_answer = false;
  if (!link_ready(now)) {
    ++figures.frames_dropped;
    return;
  }
  begin_frame();
  const size_t start = output.size();
  if (replan) {
    plan();
    output += "\x1b[m\x1b[2J";
    replan = false;
  }
  if (!encoder_picture(encoding, frame, levels, output)) {
    output.clear();
    terminal_close();
    std::fprintf(stderr, "memberlist: cannot make the %s picture (out of memory)\n", term_encoder_name(encoder));
    std::exit(1);
  }
  send_frame(start, now, presents);
  check_ends();
}

bool terminal_key_waiting() {
  if (!opened) return false;
  check_ends();
  take_input();
  send_ready();
  check_ends();
  return !keys.empty();
}

uint8_t terminal_read_key() {
  if (!opened) return 0;
  for (;;) {
    check_ends();
    take_input();
    send_ready();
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
    send_ready();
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
    // Within a budget, the link is looked at again when credit is due.
    if (budgeted && output_at >= output.size()) ns = std::min(ns, 5 * MS);
    wait_io(ns);
  }
}

void terminal_close() {
  if (!opened) return;
  opened = false;
  if (threaded) encoding_stop();
  threaded = false;
  // A frame cut short would swallow what follows: let it finish, or cancel it.
  const bool cut = finish_output();
  const std::string tail = hand_back(cut);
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
  if (logging) {
    // For memberlist-terminal-bench and the tests, as the window's refresh log is for memberlist-bench:
    // the whole run; each picture sent (the intro's frame number, when it went, on the device clock);
    // each new picture handed to the encoding thread (its frame number, the refresh boundary).
    const bool cells_drawn = term_draws_cells(encoder);
    std::fprintf(stderr, "terminal %s%s%s %dx%d cells, %dx%d pixels: frames %llu dropped %llu bytes %llu\n",
                 term_encoder_name(encoder), cells_drawn ? " " : "", cells_drawn ? term_shape_name(shape) : "",
                 layout.cols, layout.rows, layout.px_w, layout.px_h,
                 static_cast<unsigned long long>(figures.frames_sent),
                 static_cast<unsigned long long>(figures.frames_dropped),
                 static_cast<unsigned long long>(figures.bytes_sent));
    for (const picture_mark& m : pictures) {
      std::fprintf(stderr, "picture %llu %llu\n", static_cast<unsigned long long>(m.frame),
                   static_cast<unsigned long long>(m.t_ns));
    }
    for (const offer_mark& m : offers) {
      std::fprintf(stderr, "offer %llu %llu\n", static_cast<unsigned long long>(m.frame),
                   static_cast<unsigned long long>(m.boundary));
    }
  }
  sigaction(SIGPIPE, &saved_pipe, nullptr);
  for (int i = 0; i < HANDLED_COUNT; ++i) sigaction(HANDLED[i], &saved_actions[i], nullptr);
  sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
}
