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
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "backend.h"
#include "console.h"
#include "keys.h"
#include "paint.h"
#include "tty.h"

static const char NOTICE[] = "Please enlarge the terminal to at least 80x25.";

static const int IN = 0, OUT = 1;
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

volatile sig_atomic_t TTY_GOT_BREAK, TTY_GOT_WINCH, TTY_GOT_CONT;
static volatile sig_atomic_t too_small;  // the terminal cannot hold 80x25
static volatile sig_atomic_t painting;   // the shadow is being changed

static void write_all(const char* bytes, int length) {
  while (length > 0) {
    const ssize_t n = write(OUT, bytes, static_cast<size_t>(length));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; nothing left to tell it
    bytes += n;
    length -= static_cast<int>(n);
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

static void check_size() {
  struct winsize size {};
  const bool known = ioctl(OUT, TIOCGWINSZ, &size) == 0 || ioctl(IN, TIOCGWINSZ, &size) == 0;
  const bool small = known && size.ws_col > 0 && size.ws_row > 0 &&
                     (size.ws_col < SCREEN_WIDTH || size.ws_row < SCREEN_DEPTH);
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
  DECODE_START(decoder, mode.raw437);

  if (pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  input_tty = isatty(IN) && tcgetattr(IN, &saved) == 0;
  TTY_SET_RAW();
  TTY_CATCH_SIGNALS();
  check_size();  // asks for a bigger terminal; the first show clears it and paints
}

void BACKEND_SHOW(const unsigned char* shown, int column, int row) {
  screen = shown;
  cursor_column = column;
  cursor_row = row;
  handle_flags();
  show_now();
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

    struct pollfd fds[2] = {{IN, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int waiting = input_ended ? 1 : 2;  // after the end only signals matter
    struct pollfd* watch = input_ended ? fds + 1 : fds;
    const int n = poll(watch, static_cast<nfds_t>(waiting), DECODE_WANTS_TIMEOUT(decoder) ? ESC_TIMEOUT_MS : -1);
    int keys[KEYS_PER_BYTE];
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
        for (ssize_t i = 0; i < got; ++i) push(keys, DECODE_BYTE(decoder, bytes[i], keys));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of input or the terminal went away.
        push(keys, DECODE_TIMEOUT(decoder, keys));
        input_ended = true;
        const int end = KEY_END;
        push(&end, 1);
      }
    }
  }
}

void BACKEND_EXIT(int status) {
  const sigset_t set = TTY_SIGNALS();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  handle_flags();
  TTY_HAND_BACK(true);
  std::exit(status);
}
