// The POSIX terminal backend: raw keyboard input, the key queue, display
// memory mirrored to the terminal and the size it needs, and the terminal
// handed back exactly as found on every way out. The signals that lead
// there are handled in tty_signals.cpp.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "backend.h"
#include "console.h"
#include "keys.h"
#include "door_link.h"
#include "paint.h"
#include "telnet.h"
#include "tty.h"

static const char NOTICE[] = "Please enlarge the terminal to at least 80x25.";

static int IN = 0, OUT = 1;
// A door: the caller's connection, its telnet state and its clocks.
static bool door;
static bool caller_gone;  // the connection's input ended or failed
static DOORLINK door_link;
static TELNETIN telnet;
static long long door_deadline_ms = -1, idle_deadline_ms = -1;
static bool input_tty;         // stdin is a terminal whose settings we changed
static struct termios saved;   // its settings as found
static PAINTMODE mode;
static PAINTSHADOW shadow;
static PAINTOUT out, signal_out;
static KEYDECODER decoder;
static int wake_pipe[2] = {-1, -1};

// What the console handed over at its last show: its display memory and cursor.
static const unsigned char* screen;
static int cursor_column = 1, cursor_row = 1;

// Keys read but not yet taken.
static const int QUEUE_SIZE = 1024;
static int queue[QUEUE_SIZE];
static int queue_head, queue_count;
static bool input_ended;
static long long esc_deadline = -1;  // when a lone Esc stops waiting, -1 none

volatile sig_atomic_t TTY_GOT_BREAK, TTY_GOT_WINCH, TTY_GOT_CONT, TTY_GOT_HANGUP;
static volatile sig_atomic_t too_small;    // the terminal cannot hold 80x25
static volatile sig_atomic_t painting;     // the shadow is being changed
static volatile sig_atomic_t output_lost;  // the output is closed: the end, as of the input

// The size found at start when we asked the terminal for 80x25, and whether
// it obliged (then the size is put back at the end).
static bool asked_for_room;
static volatile sig_atomic_t resized;
static unsigned short size_before_columns, size_before_rows;

static void write_raw(const char* bytes, int length) {
  while (length > 0) {
    const ssize_t n = write(OUT, bytes, static_cast<size_t>(length));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // the terminal is gone; nothing left to tell it
      if (n == 0 || errno != EAGAIN) output_lost = 1;
      return;
    }
    bytes += n;
    length -= static_cast<int>(n);
  }
}

// A descriptor of our own never takes the place of standard input, output
// or error, even when one of them was closed at start.
static int above_standard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

// On a telnet stream a byte FFh goes out doubled.
static void write_all(const char* bytes, int length) {
  if (!(door && door_link.telnet)) {
    write_raw(bytes, length);
    return;
  }
  char escaped[1024];
  while (length > 0) {
    const int chunk = length < 512 ? length : 512;
    write_raw(escaped, TELNET_ESCAPE(bytes, chunk, escaped));
    bytes += chunk;
    length -= chunk;
  }
}

void TTY_WAKE() {
  const int saved_errno = errno;
  const char byte = 0;
  const ssize_t written = write(wake_pipe[1], &byte, 1);  // when full, a wake-up is pending anyway
  (void)written;
  errno = saved_errno;
}

void TTY_SET_RAW() {
  if (!input_tty) return;
  struct termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // A door's line feeds go out as the painter sends them: no CR added
  // before each, one byte less on the caller's line.
  if (door) raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(IN, TCSANOW, &raw);
}

// Called from signal handlers too: only async-signal-safe calls. paint_first
// brings the terminal up to date with the display memory last handed over.
void TTY_HAND_BACK(bool paint_first) {
  signal_out.length = 0;
  int column = 1, row = 2;  // below the notice when the screen is not shown
  if (!too_small) {
    if (paint_first && !painting && screen) PAINT(shadow, screen, cursor_column, cursor_row, mode, signal_out);
    if (shadow.row > 0) {
      column = shadow.column > SCREEN_WIDTH ? SCREEN_WIDTH : shadow.column;
      row = shadow.row;
    } else {
      row = 1;
    }
  }
  PAINT_RESTORE(column, row, signal_out);
  write_all(signal_out.bytes, signal_out.length);
  if (input_tty) tcsetattr(IN, TCSANOW, &saved);
}

// Paints with the terminal signals held, so no handler meets half a paint.
static void show_now() {
  if (too_small || !screen) return;
  const sigset_t set = TTY_SIGNALS();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &set, &before);
  painting = 1;
  out.length = 0;
  PAINT(shadow, screen, cursor_column, cursor_row, mode, out);
  painting = 0;
  write_all(out.bytes, out.length);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The terminal's size, columns and rows, 0 when unknown.
static bool terminal_size(struct winsize& size) {
  size = {};
  return ioctl(OUT, TIOCGWINSZ, &size) == 0 || ioctl(IN, TIOCGWINSZ, &size) == 0;
}

static bool too_small_for_the_screen(const struct winsize& size) {
  return size.ws_col > 0 && size.ws_row > 0 && (size.ws_col < SCREEN_WIDTH || size.ws_row < SCREEN_DEPTH);
}

// Whether the terminal may be asked to change its size: only one that is
// our output itself, and never a door's caller, whose screen is the host's.
static bool may_resize_terminal() { return !door && isatty(OUT); }

static long long now_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// How long a terminal may take to answer the request with a new size.
static const int RESIZE_WAIT_MS = 200;

// Too small at start: asks the terminal (xterm's window operation, honoured
// by many terminals) to become 80x25 and waits briefly for the resize to
// arrive. On success the old size is put back at the end.
static void ask_for_room() {
  struct winsize size {};
  if (!may_resize_terminal() || !terminal_size(size) || !too_small_for_the_screen(size)) return;
  static const char REQUEST[] = "\x1b[8;25;80t";
  write_all(REQUEST, sizeof REQUEST - 1);
  asked_for_room = true;
  size_before_columns = size.ws_col;
  size_before_rows = size.ws_row;
  const long long deadline = now_ms() + RESIZE_WAIT_MS;
  for (long long left = RESIZE_WAIT_MS; left > 0; left = deadline - now_ms()) {
    struct pollfd wake {wake_pipe[0], POLLIN, 0};
    if (poll(&wake, 1, static_cast<int>(left)) > 0) {
      char drain[64];
      while (read(wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    struct winsize now {};
    if (terminal_size(now) && !too_small_for_the_screen(now)) {
      resized = 1;
      return;
    }
  }
}

// Decimal digits of value at text, their count returned; for a handler too.
static int put_number(char* text, unsigned value) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 8);
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  return count;
}

void TTY_PUT_SIZE_BACK() {
  if (!resized) return;
  resized = 0;
  char request[32] = "\x1b[8;";
  int length = 4;
  length += put_number(request + length, size_before_rows);
  request[length++] = ';';
  length += put_number(request + length, size_before_columns);
  request[length++] = 't';
  write_all(request, length);
}

static void check_size() {
  if (door) {
    // A door's screen is 80x25 whatever the host set its pty to.
    PAINT_FORGET(shadow);
    mode.rows = SCREEN_DEPTH;
    too_small = 0;
    show_now();
    return;
  }
  struct winsize size {};
  const bool known = terminal_size(size);
  const bool small = known && too_small_for_the_screen(size);
  // A terminal slower than the wait at start that then becomes exactly 80x25
  // is taken to have obliged too.
  if (asked_for_room && !resized && size.ws_col == SCREEN_WIDTH && size.ws_row == SCREEN_DEPTH) resized = 1;
  PAINT_FORGET(shadow);
  mode.rows = known ? size.ws_row : 0;
  too_small = small;
  if (small) {
    static const char CLEAR[] = "\x1b[0m\x1b[H\x1b[2J";
    write_all(CLEAR, sizeof CLEAR - 1);
    write_all(NOTICE, sizeof NOTICE - 1);
    write_all("\r\n", 2);
  } else {
    show_now();
  }
}

// Settles what signals asked for: set-up again after a stop, repaint after a resize.
static void handle_flags() {
  bool repaint = false;
  if (TTY_GOT_CONT) {
    TTY_GOT_CONT = 0;
    TTY_SET_RAW();
    repaint = true;
  }
  if (TTY_GOT_WINCH) {
    TTY_GOT_WINCH = 0;
    repaint = true;
  }
  if (repaint) check_size();
}

static void push(const int* keys, int count) {
  for (int i = 0; i < count; ++i) {
    if (queue_count == QUEUE_SIZE) return;  // the buffer is full: the key is lost
    queue[(queue_head + queue_count++) % QUEUE_SIZE] = keys[i];
  }
}

static int pop() {
  const int key = queue[queue_head];
  queue_head = (queue_head + 1) % QUEUE_SIZE;
  --queue_count;
  return key;
}

// While the screen cannot be shown only a break or the end of input gets
// through; the keys before it are dropped, as a break drops them anyway.
static int take_stop_key() {
  for (int i = 0; i < queue_count; ++i) {
    const int key = queue[(queue_head + i) % QUEUE_SIZE];
    if (key == KEY_BREAK || key == KEY_END) {
      queue_head = (queue_head + i + 1) % QUEUE_SIZE;
      queue_count -= i + 1;
      return key;
    }
  }
  return -1;
}

static bool names(const char* value, std::initializer_list<const char*> list) {
  if (!value) return false;
  for (const char* name : list)
    if (strcasecmp(value, name) == 0) return true;
  return false;
}

void BACKEND_DOOR(const DOORLINK& given) {
  door = true;
  door_link = given;
  if (door_link.fd >= 0) IN = OUT = door_link.fd;
  TELNET_START(telnet);
}

// A door lets the caller go when the time on the board is up or no key
// came for the idle time: one line says why, then the program ends as a
// hang-up does. -1 while neither has come.
static int door_wait_ms() {
  if (!door) return -1;
  long long wait = -1;
  const long long now = now_ms();
  for (long long deadline : {door_deadline_ms, idle_deadline_ms})
    if (deadline >= 0 && (wait < 0 || deadline - now < wait)) wait = deadline - now > 0 ? deadline - now : 0;
  return wait < 0 ? -1 : wait > 1000000000 ? 1000000000 : static_cast<int>(wait);
}

static bool door_time_up() {
  if (!door) return false;
  const long long now = now_ms();
  const char* notice = nullptr;
  if (door_deadline_ms >= 0 && now >= door_deadline_ms)
    notice = "Your time on the board is up: the application is closed unsent.";
  else if (idle_deadline_ms >= 0 && now >= idle_deadline_ms)
    notice = "No key for too long: the application is closed unsent.";
  if (!notice) return false;
  static const char LINE[] = "\x1b[0m\x1b[25H\x1b[K";
  write_all(LINE, sizeof LINE - 1);
  write_all(notice, static_cast<int>(strlen(notice)));
  // The terminal's colour and cursor are no longer the painter's.
  shadow.attr = -1;
  shadow.column = shadow.row = 0;
  return true;
}

static void door_start() {
  mode.raw437 = !door_link.utf8;
  mode.colours = COLOURS_BBS;
  mode.erase_in_colour = true;
  mode.rows = SCREEN_DEPTH;
  const long long now = now_ms();
  if (door_link.seconds_left >= 0) door_deadline_ms = now + door_link.seconds_left * 1000;
  if (door_link.idle_seconds > 0) idle_deadline_ms = now + static_cast<long long>(door_link.idle_seconds) * 1000;
}

void BACKEND_START() {
  setlocale(LC_ALL, "");
  const bool cp437_locale = names(nl_langinfo(CODESET), {"CP437", "IBM437", "IBM-437"});
  setlocale(LC_ALL, "C");
  const bool bbs = names(getenv("TERM"), {"ansi", "ansi-bbs", "pcansi", "pc3", "syncterm"});
  mode.raw437 = cp437_locale || bbs;
  mode.colours = bbs ? COLOURS_BBS
                 : names(getenv("COLORTERM"), {"truecolor", "24bit"}) ? COLOURS_TRUE
                                                                        : COLOURS_XTERM;
  // Terminals erase in the current background, all but GNU screen without
  // its bce entries: there blanks must be sent.
  const char* term = getenv("TERM");
  mode.erase_in_colour = !(term && strncmp(term, "screen", 6) == 0 && !strstr(term, "bce"));
  mode.rest_attr = 0x07;  // the console's text attribute: echoes and cleared screens need no SGR
  if (door) door_start();
  DECODE_START(decoder, mode.raw437);

  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
    for (int& fd : wake_pipe) fd = above_standard(fd);
  }
  // A closed standard input is the end of input from the start.
  if (fcntl(IN, F_GETFD) < 0) input_ended = true;
  input_tty = isatty(IN) && tcgetattr(IN, &saved) == 0;
  TTY_SET_RAW();
  TTY_CATCH_SIGNALS();
  ask_for_room();
  check_size();  // asks for a bigger terminal; the first show clears it and paints
}

// Keys that came together (a paste, a line typed ahead) are shown together:
// while more keys wait, a show waits for the last of them.
static bool show_pending;

void BACKEND_SHOW(const unsigned char* shown, int column, int row) {
  screen = shown;
  cursor_column = column;
  cursor_row = row;
  handle_flags();
  show_pending = queue_count > 0;
  if (!show_pending) show_now();
}

// A terminal has nothing to do when a line read begins.
void BACKEND_READ_START() {}

int BACKEND_KEY() {
  for (;;) {
    handle_flags();
    if (TTY_GOT_BREAK) {
      TTY_GOT_BREAK = 0;
      return KEY_BREAK;
    }
    if (too_small) {
      const int key = take_stop_key();
      if (key >= 0) return key;
    } else if (queue_count > 0) {
      return pop();
    }
    if (input_ended && queue_count == 0) return KEY_END;
    if (output_lost) return KEY_END;
    if (show_pending) {
      show_pending = false;
      show_now();
    }

    struct pollfd fds[2] = {{IN, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int waiting = input_ended ? 1 : 2;  // after the end only signals matter
    struct pollfd* watch = input_ended ? fds + 1 : fds;
    // A lone Esc waits ESC_TIMEOUT_MS from its arrival for the rest of a sequence.
    int timeout = -1;
    if (DECODE_WANTS_TIMEOUT(decoder)) {
      if (esc_deadline < 0) esc_deadline = now_ms() + ESC_TIMEOUT_MS;
      const long long left = esc_deadline - now_ms();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    } else {
      esc_deadline = -1;
    }
    const int door_wait = door_wait_ms();
    if (door_wait >= 0 && (timeout < 0 || door_wait < timeout)) timeout = door_wait;
    const int n = poll(watch, static_cast<nfds_t>(waiting), timeout);
    int keys[KEYS_PER_BYTE];
    if (n == 0 && door_time_up()) {
      queue_count = 0;
      input_ended = true;
      const int end = KEY_END;
      push(&end, 1);
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      push(keys, DECODE_TIMEOUT(decoder, keys));
      input_ended = true;
      const int end = KEY_END;
      push(&end, 1);
      continue;
    }
    if (n == 0) {
      push(keys, DECODE_TIMEOUT(decoder, keys));
      continue;
    }
    if (fds[1].revents) {
      char drain[64];
      while (read(wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (!input_ended && fds[0].revents) {
      unsigned char bytes[256];
      const ssize_t got = read(IN, bytes, sizeof bytes);
      if (got > 0) {
        const int before = queue_count;
        for (ssize_t i = 0; i < got; ++i) {
          unsigned char byte = bytes[i];
          if (door && door_link.telnet && !TELNET_BYTE(telnet, bytes[i], byte)) continue;
          push(keys, DECODE_BYTE(decoder, byte, keys));
        }
        if (door && door_link.idle_seconds > 0 && queue_count > before)
          idle_deadline_ms = now_ms() + static_cast<long long>(door_link.idle_seconds) * 1000;
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of input or the terminal went away.
        caller_gone = true;
        push(keys, DECODE_TIMEOUT(decoder, keys));
        input_ended = true;
        const int end = KEY_END;
        push(&end, 1);
      }
    }
  }
}

void TTY_LOG_END(int status, int sig) {
  if (door) DOORLOG_ENDED(door_link.log, status, sig);
}

bool TTY_DOOR() { return door; }

// A host that reaps its door at once can drop what the door wrote last (the
// closing screen, a notice) before passing it on: a door on a terminal
// gives it a moment, unless the caller is gone.
static const int LINGER_MS = 300;

static void linger() {
  if (!door || !isatty(OUT) || caller_gone || output_lost || TTY_GOT_HANGUP) return;
  struct pollfd hangup {IN, 0, 0};
  poll(&hangup, 1, LINGER_MS);  // ends early on a hang-up
}

void BACKEND_EXIT(int status) {
  const sigset_t set = TTY_SIGNALS();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  handle_flags();
  TTY_HAND_BACK(true);
  TTY_PUT_SIZE_BACK();
  linger();
  TTY_LOG_END(status, 0);
  std::exit(status);
}
