// The size the terminal needs: 80x25, asked for at start when smaller (and
// given back at the end), a notice while it is too small, a full repaint
// after every resize or stop.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "caller.h"
#include "console.h"
#include "tty.h"

static const char NOTICE[] = "Please enlarge the terminal to at least 80x25.";

volatile sig_atomic_t TOO_SMALL;

// The size found at start when we asked the terminal for 80x25, and whether
// it obliged (then the size is put back at the end).
static bool ASKED_FOR_ROOM;
static volatile sig_atomic_t RESIZED;
static unsigned short SIZE_BEFORE_COLUMNS, SIZE_BEFORE_ROWS;

bool TERMINAL_SIZE(struct winsize& size) {
  size = {};
  return ioctl(OUT, TIOCGWINSZ, &size) == 0 || ioctl(IN, TIOCGWINSZ, &size) == 0;
}

static bool TOO_SMALL_FOR_THE_SCREEN(const struct winsize& size) {
  return size.ws_col > 0 && size.ws_row > 0 && (size.ws_col < SCREEN_WIDTH || size.ws_row < SCREEN_DEPTH);
}

// Whether the terminal may be asked to change its size: only one that is
// our output itself, and never a door's caller, whose screen is the host's.
static bool MAY_RESIZE_TERMINAL() { return !DOOR_SESSION && isatty(OUT); }

// How long a terminal may take to answer the request with a new size.
static const int RESIZE_WAIT_MS = 200;

// Too small at start: asks the terminal (xterm's window operation, honoured
// by many terminals) to become 80x25 and waits briefly for the resize to
// arrive. On success the old size is put back at the end.
void ASK_FOR_ROOM() {
  struct winsize size {};
  if (!MAY_RESIZE_TERMINAL() || !TERMINAL_SIZE(size) || !TOO_SMALL_FOR_THE_SCREEN(size)) return;
  static const char REQUEST[] = "\x1b[8;25;80t";
  WRITE_ALL(REQUEST, sizeof REQUEST - 1);
  ASKED_FOR_ROOM = true;
  SIZE_BEFORE_COLUMNS = size.ws_col;
  SIZE_BEFORE_ROWS = size.ws_row;
  const long long deadline = NOW_MS() + RESIZE_WAIT_MS;
  for (long long left = RESIZE_WAIT_MS; left > 0; left = deadline - NOW_MS()) {
    struct pollfd wake {WAKE_PIPE[0], POLLIN, 0};
    if (poll(&wake, 1, static_cast<int>(left)) > 0) TTY_DRAIN_WAKE();
    struct winsize now {};
    if (TERMINAL_SIZE(now) && !TOO_SMALL_FOR_THE_SCREEN(now)) {
      RESIZED = 1;
      return;
    }
  }
}

// Decimal digits of value at text, their count returned; for a handler too.
static int PUT_NUMBER(char* text, unsigned value) {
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
  if (!RESIZED) return;
  RESIZED = 0;
  char request[32] = "\x1b[8;";
  int length = 4;
  length += PUT_NUMBER(request + length, SIZE_BEFORE_ROWS);
  request[length++] = ';';
  length += PUT_NUMBER(request + length, SIZE_BEFORE_COLUMNS);
  request[length++] = 't';
  WRITE_ALL(request, length);
}

void CHECK_SIZE() {
  if (DOOR_SESSION) {
    // A door's screen is 80x25 whatever the host set its pty to, of which
    // a caller of fewer rows sees the top ones.
    struct winsize size {};
    if (INPUT_TTY && TERMINAL_SIZE(size) && size.ws_row > 0) DOOR_ROWS(size.ws_row);
    PAINT_FORGET(SHADOW);
    TOO_SMALL = 0;
    SHOW_NOW();
    return;
  }
  struct winsize size {};
  const bool known = TERMINAL_SIZE(size);
  const bool small = known && TOO_SMALL_FOR_THE_SCREEN(size);
  // A terminal slower than the wait at start that then becomes exactly 80x25
  // is taken to have obliged too.
  if (ASKED_FOR_ROOM && !RESIZED && size.ws_col == SCREEN_WIDTH && size.ws_row == SCREEN_DEPTH) RESIZED = 1;
  PAINT_FORGET(SHADOW);
  MODE.ROWS = known ? size.ws_row : 0;
  TOO_SMALL = small;
  if (small) {
    static const char CLEAR[] = "\x1b[0m\x1b[H\x1b[2J";
    WRITE_ALL(CLEAR, sizeof CLEAR - 1);
    WRITE_ALL(NOTICE, sizeof NOTICE - 1);
    WRITE_ALL("\r\n", 2);
  } else {
    SHOW_NOW();
  }
}

// Settles what signals asked for: set-up again after a stop, repaint after a resize.
void HANDLE_FLAGS() {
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
  if (repaint) CHECK_SIZE();
}
