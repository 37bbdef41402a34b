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
#include <sys/socket.h>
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
static bool DOOR_SESSION;
static bool CALLER_GONE;  // the connection's input ended or failed
static DOORLINK DOOR_LINK;
static TELNETIN TELNET_IN;
static long long DOOR_DEADLINE_MS = -1, IDLE_DEADLINE_MS = -1;
static long long WARNING_AT_MS = -1;     // the minute's warning before the time is up, -1 none or given
static long long WARNING_UNTIL_MS = -1;  // while the warning stands, when its row is drawn again
// Why a door ended, for its last line in the log; nullptr while it runs.
static const char* volatile END_REASON;
static bool INPUT_TTY;                // stdin is a terminal whose settings we changed
static struct termios SAVED_TERMIOS;  // its settings as found
static PAINTMODE MODE;
static PAINTSHADOW SHADOW;
static PAINTOUT PAINT_OUT, SIGNAL_OUT;
static KEYDECODER DECODER;
static int WAKE_PIPE[2] = {-1, -1};

// What the console handed over at its last show: its display memory and cursor.
static const unsigned char* SHOWN_SCREEN;
static int CURSOR_COLUMN = 1, CURSOR_ROW = 1;

// Keys read but not yet taken.
static const int QUEUE_SIZE = 1024;
static int QUEUE[QUEUE_SIZE];
static int QUEUE_HEAD, QUEUE_COUNT;
static bool INPUT_ENDED;
static long long ESC_DEADLINE = -1;  // when a lone Esc stops waiting, -1 none
// Keys that came together (a paste, a line typed ahead) are shown together:
// while more keys wait, a show waits for the last of them.
static bool SHOW_PENDING;

// Bytes read but not yet decoded: a paste comes in large reads, and more
// that is waiting already is read without a poll, so a burst costs one poll.
static unsigned char INPUT[65536];
static int INPUT_AT, INPUT_END;
static bool READ_MORE;  // the last read had bytes: more may be waiting

volatile sig_atomic_t TTY_GOT_BREAK, TTY_GOT_WINCH, TTY_GOT_CONT, TTY_GOT_HANGUP;
static volatile sig_atomic_t TOO_SMALL;    // the terminal cannot hold 80x25
static volatile sig_atomic_t PAINTING;     // the shadow is being changed
static volatile sig_atomic_t OUTPUT_LOST;  // the output is closed: the end, as of the input

// The size found at start when we asked the terminal for 80x25, and whether
// it obliged (then the size is put back at the end).
static bool ASKED_FOR_ROOM;
static volatile sig_atomic_t RESIZED;
static unsigned short SIZE_BEFORE_COLUMNS, SIZE_BEFORE_ROWS;

static int DOOR_WAIT_MS();

// A door's connection may come non-blocking (the flag belongs to the socket
// the host shares with us): a full buffer is waited out, never dropped, for
// as long as the caller's clocks run, and a hang-up ends the wait. Past the
// clocks the last words still get a few seconds. Safe inside a handler.
static const int LAST_WORDS_MS = 5000;
static long long LAST_WORDS_DEADLINE_MS = -1;
static long long NOW_MS();

static bool WAIT_WRITABLE() {
  for (;;) {
    if (TTY_GOT_HANGUP || OUTPUT_LOST) return false;
    int wait = DOOR_WAIT_MS();
    if (wait == 0) {
      if (LAST_WORDS_DEADLINE_MS < 0) LAST_WORDS_DEADLINE_MS = NOW_MS() + LAST_WORDS_MS;
      const long long left = LAST_WORDS_DEADLINE_MS - NOW_MS();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    struct pollfd fd {OUT, POLLOUT, 0};
    const int n = poll(&fd, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && !END_REASON) END_REASON = "output stalled";
    if (n <= 0 || (fd.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    if (fd.revents & POLLOUT) return true;
  }
}

// A socket is written without blocking whatever its flag says, so a caller
// who stops reading meets the clocks above, not a write that never returns.
static bool OUT_SOCKET;

static void WRITE_RAW(const char* bytes, int length) {
  while (length > 0 && !OUTPUT_LOST) {
    const ssize_t n = OUT_SOCKET ? send(OUT, bytes, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL)
                                 : write(OUT, bytes, static_cast<size_t>(length));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WAIT_WRITABLE()) OUTPUT_LOST = 1;
      continue;
    }
    if (n <= 0) {  // the terminal is gone; nothing left to tell it
      OUTPUT_LOST = 1;
      return;
    }
    bytes += n;
    length -= static_cast<int>(n);
  }
}

// A descriptor of our own never takes the place of standard input, output
// or error, even when one of them was closed at start.
static int ABOVE_STANDARD(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

// On a telnet stream a byte FFh goes out doubled.
static void WRITE_ALL(const char* bytes, int length) {
  if (!(DOOR_SESSION && DOOR_LINK.TELNET)) {
    WRITE_RAW(bytes, length);
    return;
  }
  char escaped[1024];
  while (length > 0) {
    const int chunk = length < 512 ? length : 512;
    WRITE_RAW(escaped, TELNET_ESCAPE(bytes, chunk, escaped));
    bytes += chunk;
    length -= chunk;
  }
}

void TTY_WAKE() {
  const int saved_errno = errno;
  const char byte = 0;
  const ssize_t written = write(WAKE_PIPE[1], &byte, 1);  // when full, a wake-up is pending anyway
  (void)written;
  errno = saved_errno;
}

bool TTY_FOREGROUND() {
  const pid_t group = tcgetpgrp(IN);
  return group < 0 || group == getpgrp();
}

void TTY_SET_RAW() {
  if (!INPUT_TTY) return;
  struct termios raw = SAVED_TERMIOS;
  raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // A door's line feeds go out as the painter sends them: no CR added
  // before each, one byte less on the caller's line.
  if (DOOR_SESSION) raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(IN, TCSANOW, &raw);
}

// Called from signal handlers too: only async-signal-safe calls. paint_first
// brings the terminal up to date with the display memory last handed over.
void TTY_HAND_BACK(bool paint_first) {
  SIGNAL_OUT.LENGTH = 0;
  int column = 1, row = 2;  // below the notice when the screen is not shown
  if (!TOO_SMALL) {
    if (paint_first && !PAINTING && SHOWN_SCREEN) PAINT(SHADOW, SHOWN_SCREEN, CURSOR_COLUMN, CURSOR_ROW, MODE, SIGNAL_OUT);
    if (SHADOW.ROW > 0) {
      column = SHADOW.COLUMN > SCREEN_WIDTH ? SCREEN_WIDTH : SHADOW.COLUMN;
      row = SHADOW.ROW;
    } else {
      row = 1;
    }
  }
  PAINT_RESTORE(column, row, SIGNAL_OUT);
  WRITE_ALL(SIGNAL_OUT.BYTES, SIGNAL_OUT.LENGTH);
  if (INPUT_TTY) tcsetattr(IN, TCSANOW, &SAVED_TERMIOS);
}

// Paints with the terminal signals held, so no handler meets half a paint.
static void SHOW_NOW() {
  if (TOO_SMALL || !SHOWN_SCREEN) return;
  const sigset_t set = TTY_SIGNALS();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &set, &before);
  PAINTING = 1;
  PAINT_OUT.LENGTH = 0;
  PAINT(SHADOW, SHOWN_SCREEN, CURSOR_COLUMN, CURSOR_ROW, MODE, PAINT_OUT);
  PAINTING = 0;
  WRITE_ALL(PAINT_OUT.BYTES, PAINT_OUT.LENGTH);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The terminal's size, columns and rows, 0 when unknown.
static bool TERMINAL_SIZE(struct winsize& size) {
  size = {};
  return ioctl(OUT, TIOCGWINSZ, &size) == 0 || ioctl(IN, TIOCGWINSZ, &size) == 0;
}

static bool TOO_SMALL_FOR_THE_SCREEN(const struct winsize& size) {
  return size.ws_col > 0 && size.ws_row > 0 && (size.ws_col < SCREEN_WIDTH || size.ws_row < SCREEN_DEPTH);
}

// Whether the terminal may be asked to change its size: only one that is
// our output itself, and never a door's caller, whose screen is the host's.
static bool MAY_RESIZE_TERMINAL() { return !DOOR_SESSION && isatty(OUT); }

static long long NOW_MS() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// How long a terminal may take to answer the request with a new size.
static const int RESIZE_WAIT_MS = 200;

// Too small at start: asks the terminal (xterm's window operation, honoured
// by many terminals) to become 80x25 and waits briefly for the resize to
// arrive. On success the old size is put back at the end.
static void ASK_FOR_ROOM() {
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
    if (poll(&wake, 1, static_cast<int>(left)) > 0) {
      char drain[64];
      while (read(WAKE_PIPE[0], drain, sizeof drain) > 0) {
      }
    }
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

// The caller's rows: all 25 of the screen are drawn on 25 or more, the top
// ones only on fewer (at least 2).
static void DOOR_ROWS(int rows) {
  if (rows < 2) return;
  MODE.ROWS = rows;
  MODE.SHOWN_ROWS = rows < SCREEN_DEPTH ? rows : SCREEN_DEPTH;
}

static void CHECK_SIZE() {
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
static void HANDLE_FLAGS() {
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

static void PUSH(const int* keys, int count) {
  for (int i = 0; i < count; ++i) {
    if (QUEUE_COUNT == QUEUE_SIZE) return;  // the buffer is full: the key is lost
    QUEUE[(QUEUE_HEAD + QUEUE_COUNT++) % QUEUE_SIZE] = keys[i];
  }
}

static int POP() {
  const int key = QUEUE[QUEUE_HEAD];
  QUEUE_HEAD = (QUEUE_HEAD + 1) % QUEUE_SIZE;
  --QUEUE_COUNT;
  return key;
}

// While the screen cannot be shown only a break or the end of input gets
// through; the keys before it are dropped, as a break drops them anyway.
static int TAKE_STOP_KEY() {
  for (int i = 0; i < QUEUE_COUNT; ++i) {
    const int key = QUEUE[(QUEUE_HEAD + i) % QUEUE_SIZE];
    if (key == KEY_BREAK || key == KEY_END) {
      QUEUE_HEAD = (QUEUE_HEAD + i + 1) % QUEUE_SIZE;
      QUEUE_COUNT -= i + 1;
      return key;
    }
  }
  return -1;
}

static bool NAMES(const char* value, std::initializer_list<const char*> list) {
  if (!value) return false;
  for (const char* name : list)
    if (strcasecmp(value, name) == 0) return true;
  return false;
}

void BACKEND_DOOR(const DOORLINK& given) {
  DOOR_SESSION = true;
  DOOR_LINK = given;
  if (DOOR_LINK.FD >= 0) IN = OUT = DOOR_LINK.FD;
  TELNET_START(TELNET_IN);
}

// A door lets the caller go when the time on the board is up or no key
// came for the idle time: one line says why, then the program ends as a
// hang-up does. -1 while neither has come.
static int DOOR_WAIT_MS() {
  if (!DOOR_SESSION) return -1;
  long long wait = -1;
  const long long now = NOW_MS();
  for (long long deadline : {DOOR_DEADLINE_MS, IDLE_DEADLINE_MS})
    if (deadline >= 0 && (wait < 0 || deadline - now < wait)) wait = deadline - now > 0 ? deadline - now : 0;
  return wait < 0 ? -1 : wait > 1000000000 ? 1000000000 : static_cast<int>(wait);
}

// A one-line notice on the caller's last row, in the terminal's own colours.
// The painter's colour and cursor are no longer the terminal's after it.
static void DOOR_NOTICE(const char* notice) {
  static PAINTOUT out;
  out.LENGTH = 0;
  const char* reset = "\x1b[0m";
  while (*reset) out.BYTES[out.LENGTH++] = *reset++;
  PAINT_GOTO(1, MODE.SHOWN_ROWS, out);
  for (const char* p = "\x1b[K"; *p; ++p) out.BYTES[out.LENGTH++] = *p;
  while (*notice) out.BYTES[out.LENGTH++] = *notice++;
  WRITE_ALL(out.BYTES, out.LENGTH);
  SHADOW.ATTR = -1;
  SHADOW.COLUMN = SHADOW.ROW = 0;
}

static bool DOOR_TIME_UP() {
  if (!DOOR_SESSION) return false;
  const long long now = NOW_MS();
  const char* notice = nullptr;
  if (DOOR_DEADLINE_MS >= 0 && now >= DOOR_DEADLINE_MS) {
    notice = "Your time on the board is up: the application is closed unsent.";
    END_REASON = "time up";
  } else if (IDLE_DEADLINE_MS >= 0 && now >= IDLE_DEADLINE_MS) {
    notice = "No key for too long: the application is closed unsent.";
    END_REASON = "idle";
  }
  if (!notice) return false;
  DOOR_NOTICE(notice);
  return true;
}

// The last row drawn again over the warning: what the painter believes it
// shows there is made to differ from display memory.
static void DOOR_WARNING_OFF() {
  if (WARNING_UNTIL_MS < 0) return;
  WARNING_UNTIL_MS = -1;
  const int row = MODE.SHOWN_ROWS;
  for (int at = (row - 1) * SCREEN_WIDTH * 2; at < row * SCREEN_WIDTH * 2; at += 2)
    SHADOW.SHOWN_CELLS[at] = SHOWN_SCREEN ? static_cast<unsigned char>(SHOWN_SCREEN[at] ^ 1) : 1;
  SHOW_NOW();
}

// A minute before the time is up the caller is told so on the last row,
// which is drawn again at the next key or a few seconds later.
static const int WARNING_SHOWN_MS = 5000;

static void DOOR_WARN() {
  if (WARNING_AT_MS < 0 || NOW_MS() < WARNING_AT_MS) return;
  WARNING_AT_MS = -1;
  DOOR_NOTICE("One minute left of your time on the board.");
  // The cursor back where it was, the row still showing the warning.
  SHOW_NOW();
  const long long shown = DOOR_LINK.WARN_SECONDS * 1000LL / 2;
  WARNING_UNTIL_MS = NOW_MS() + (shown < WARNING_SHOWN_MS ? shown : WARNING_SHOWN_MS);
}

// How long a door's next timer (the warning and its end) is away, -1 none.
static int DOOR_TIMER_MS() {
  long long wait = -1;
  const long long now = NOW_MS();
  for (long long at : {WARNING_AT_MS, WARNING_UNTIL_MS})
    if (at >= 0 && (wait < 0 || at - now < wait)) wait = at - now > 0 ? at - now : 0;
  return wait < 0 ? -1 : wait > 1000000000 ? 1000000000 : static_cast<int>(wait);
}

static bool IS_SOCKET(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
}

// Feeds what came from the caller through the telnet receiver, the window
// size it reports taken as the caller's rows. Returns the data bytes' count.
static int TELNET_RECEIVE(unsigned char* bytes, int count) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    unsigned char byte = bytes[i];
    if (TELNET_BYTE(TELNET_IN, bytes[i], byte)) bytes[kept++] = byte;
  }
  if (TELNET_IN.HEIGHT > 0 && TELNET_IN.HEIGHT != MODE.ROWS) {
    DOOR_ROWS(TELNET_IN.HEIGHT);
    PAINT_FORGET(SHADOW);
    SHOW_PENDING = true;
  }
  return kept;
}

// What the host's menu left unread (the LF of the caller's CR LF, say) is
// not the caller's answer to the title: it goes before anything is drawn.
static void DOOR_DISCARD_WAITING() {
  if (isatty(IN)) {
    tcflush(IN, TCIFLUSH);
    return;
  }
  if (!IS_SOCKET(IN)) return;
  unsigned char bytes[512];
  for (;;) {
    const ssize_t got = recv(IN, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got <= 0) return;
    if (DOOR_LINK.TELNET) TELNET_RECEIVE(bytes, static_cast<int>(got));
  }
}

// A caller reached through a socket without telnet tells its rows only when
// asked: the cursor sent as far down as it goes, then where it stands.
// A terminal that does not answer within the wait keeps 25 rows.
static const int PROBE_WAIT_MS = 500;

static void DOOR_PROBE_ROWS() {
  static const char ASK[] = "\x1b[999;1H\x1b[6n";
  WRITE_RAW(ASK, sizeof ASK - 1);
  const long long deadline = NOW_MS() + PROBE_WAIT_MS;
  char reply[32];
  int length = 0;
  for (long long left = PROBE_WAIT_MS; left > 0 && !OUTPUT_LOST; left = deadline - NOW_MS()) {
    struct pollfd in {IN, POLLIN, 0};
    const int n = poll(&in, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (in.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
    char byte;
    const ssize_t got = read(IN, &byte, 1);
    if (got <= 0) {
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return;
    }
    // ESC [ rows ; columns R, whatever came before it discarded.
    if (byte == '\x1b') length = 0;
    if (length < static_cast<int>(sizeof reply) - 1) reply[length++] = byte;
    if (byte == 'R' && length > 3 && reply[0] == '\x1b' && reply[1] == '[') {
      int rows = 0, at = 2;
      while (at < length && reply[at] >= '0' && reply[at] <= '9') rows = rows * 10 + (reply[at++] - '0');
      if (at < length && reply[at] == ';' && rows > 0) DOOR_ROWS(rows);
      return;
    }
  }
}

static void DOOR_START() {
  OUT_SOCKET = IS_SOCKET(OUT);
  MODE.RAW437 = !DOOR_LINK.UTF8_OUT;
  MODE.COLOURS = COLOURS_BBS;
  MODE.ERASE_IN_COLOUR = true;
  MODE.ED2_ONLY = true;
  DOOR_ROWS(SCREEN_DEPTH);
  struct winsize size {};
  const bool terminal = isatty(IN);
  if (terminal && TERMINAL_SIZE(size) && size.ws_row > 0) DOOR_ROWS(size.ws_row);
  const long long now = NOW_MS();
  if (DOOR_LINK.SECONDS_LEFT >= 0) {
    DOOR_DEADLINE_MS = now + DOOR_LINK.SECONDS_LEFT * 1000;
    if (DOOR_LINK.SECONDS_LEFT > DOOR_LINK.WARN_SECONDS)
      WARNING_AT_MS = DOOR_DEADLINE_MS - DOOR_LINK.WARN_SECONDS * 1000LL;
  }
  if (DOOR_LINK.IDLE_SECONDS > 0) IDLE_DEADLINE_MS = now + static_cast<long long>(DOOR_LINK.IDLE_SECONDS) * 1000;
  if (DOOR_LINK.TELNET) {
    // Character mode from the client, which a host may have asked for
    // already (asked again, it is harmless), and the window's size.
    static const char ASK[] = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfd\x1f";
    WRITE_RAW(ASK, sizeof ASK - 1);
  }
  DOOR_DISCARD_WAITING();
  if (!terminal && !DOOR_LINK.TELNET && IS_SOCKET(IN)) DOOR_PROBE_ROWS();
}

void BACKEND_START() {
  setlocale(LC_ALL, "");
  const bool cp437_locale = NAMES(nl_langinfo(CODESET), {"CP437", "IBM437", "IBM-437"});
  setlocale(LC_ALL, "C");
  const bool bbs = NAMES(getenv("TERM"), {"ansi", "ansi-bbs", "pcansi", "pc3", "syncterm"});
  MODE.RAW437 = cp437_locale || bbs;
  MODE.COLOURS = bbs ? COLOURS_BBS
                 : NAMES(getenv("COLORTERM"), {"truecolor", "24bit"}) ? COLOURS_TRUE
                                                                        : COLOURS_XTERM;
  // Terminals erase in the current background, all but GNU screen without
  // its bce entries: there blanks must be sent.
  const char* term = getenv("TERM");
  MODE.ERASE_IN_COLOUR = !(term && strncmp(term, "screen", 6) == 0 && !strstr(term, "bce"));
  MODE.REST_ATTR = 0x07;  // the console's text attribute: echoes and cleared screens need no SGR
  if (DOOR_SESSION) DOOR_START();
  DECODE_START(DECODER, MODE.RAW437);

  if (pipe2(WAKE_PIPE, O_NONBLOCK | O_CLOEXEC) == 0) {
    for (int& fd : WAKE_PIPE) fd = ABOVE_STANDARD(fd);
  }
  // A closed standard input is the end of input from the start.
  if (fcntl(IN, F_GETFD) < 0) INPUT_ENDED = true;
  INPUT_TTY = isatty(IN) && tcgetattr(IN, &SAVED_TERMIOS) == 0;
  TTY_SET_RAW();
  TTY_CATCH_SIGNALS();
  ASK_FOR_ROOM();
  CHECK_SIZE();  // asks for a bigger terminal; the first show clears it and paints
}


void BACKEND_SHOW(const unsigned char* shown, int column, int row) {
  SHOWN_SCREEN = shown;
  CURSOR_COLUMN = column;
  CURSOR_ROW = row;
  HANDLE_FLAGS();
  SHOW_PENDING = QUEUE_COUNT > 0 || INPUT_AT < INPUT_END;
  if (!SHOW_PENDING) SHOW_NOW();
}

// A terminal has nothing to do when a line read begins.
void BACKEND_READ_START() {}

// Keys from the bytes read, as many as the queue takes (all of them while
// the screen cannot be shown, when only a stop key matters).
static void DECODE_INPUT(bool all) {
  int keys[KEYS_PER_BYTE];
  const int before = QUEUE_COUNT;
  while (INPUT_AT < INPUT_END && (all || QUEUE_COUNT + KEYS_PER_BYTE <= QUEUE_SIZE))
    PUSH(keys, DECODE_BYTE(DECODER, INPUT[INPUT_AT++], keys));
  if (DOOR_SESSION && QUEUE_COUNT > before) {
    if (DOOR_LINK.IDLE_SECONDS > 0)
      IDLE_DEADLINE_MS = NOW_MS() + static_cast<long long>(DOOR_LINK.IDLE_SECONDS) * 1000;
    DOOR_WARNING_OFF();
  }
}
static void READ_INPUT() {
  ssize_t got = read(IN, INPUT, sizeof INPUT);
  READ_MORE = got > 0;
  if (got > 0) {
    // A raw telnet stream: its commands taken out here, only the caller's data decoded.
    if (DOOR_SESSION && DOOR_LINK.TELNET) got = TELNET_RECEIVE(INPUT, static_cast<int>(got));
    INPUT_AT = 0;
    INPUT_END = static_cast<int>(got);
    ESC_DEADLINE = -1;  // a lone Esc among them waits from now
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input or the terminal went away.
    int keys[KEYS_PER_BYTE];
    CALLER_GONE = true;
    if (DOOR_SESSION && !END_REASON) END_REASON = "hang-up";
    PUSH(keys, DECODE_TIMEOUT(DECODER, keys));
    INPUT_ENDED = true;
    const int end = KEY_END;
    PUSH(&end, 1);
  }
}

int BACKEND_KEY() {
  for (;;) {
    HANDLE_FLAGS();
    if (TTY_GOT_BREAK) {
      TTY_GOT_BREAK = 0;
      if (!END_REASON) END_REASON = TTY_GOT_HANGUP ? "hang-up" : "interrupt";
      return KEY_BREAK;
    }
    if (TOO_SMALL) {
      DECODE_INPUT(true);
      const int key = TAKE_STOP_KEY();
      if (key >= 0) return key;
    } else {
      if (QUEUE_COUNT == 0) DECODE_INPUT(false);
      if (QUEUE_COUNT > 0) {
        const int key = POP();
        if (key == KEY_BREAK && !END_REASON) END_REASON = "Ctrl-C";
        return key;
      }
    }
    if (INPUT_ENDED && QUEUE_COUNT == 0) return KEY_END;
    if (OUTPUT_LOST) {
      if (!END_REASON) END_REASON = "hang-up";
      return KEY_END;
    }
    int unread = 0;
    if (READ_MORE && !INPUT_ENDED && ioctl(IN, FIONREAD, &unread) == 0 && unread > 0) {
      READ_INPUT();
      continue;
    }
    READ_MORE = false;
    if (SHOW_PENDING) {
      SHOW_PENDING = false;
      SHOW_NOW();
    }

    struct pollfd fds[2] = {{IN, POLLIN, 0}, {WAKE_PIPE[0], POLLIN, 0}};
    const int waiting = INPUT_ENDED ? 1 : 2;  // after the end only signals matter
    struct pollfd* watch = INPUT_ENDED ? fds + 1 : fds;
    // A lone Esc waits ESC_TIMEOUT_MS from its arrival for the rest of a sequence.
    int timeout = -1;
    if (DECODE_WANTS_TIMEOUT(DECODER)) {
      if (ESC_DEADLINE < 0) ESC_DEADLINE = NOW_MS() + ESC_TIMEOUT_MS;
      const long long left = ESC_DEADLINE - NOW_MS();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    } else {
      ESC_DEADLINE = -1;
    }
    for (const int door_wait : {DOOR_WAIT_MS(), DOOR_TIMER_MS()})
      if (door_wait >= 0 && (timeout < 0 || door_wait < timeout)) timeout = door_wait;
    const int n = poll(watch, static_cast<nfds_t>(waiting), timeout);
    int keys[KEYS_PER_BYTE];
    if (DOOR_SESSION) {
      DOOR_WARN();
      if (WARNING_UNTIL_MS >= 0 && NOW_MS() >= WARNING_UNTIL_MS) DOOR_WARNING_OFF();
    }
    if (n == 0 && DOOR_TIME_UP()) {
      QUEUE_COUNT = 0;
      INPUT_ENDED = true;
      const int end = KEY_END;
      PUSH(&end, 1);
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      PUSH(keys, DECODE_TIMEOUT(DECODER, keys));
      INPUT_ENDED = true;
      const int end = KEY_END;
      PUSH(&end, 1);
      continue;
    }
    if (n == 0) {
      // A door's timer may have ended the wait before a lone Esc's time.
      if (ESC_DEADLINE < 0 || NOW_MS() >= ESC_DEADLINE) PUSH(keys, DECODE_TIMEOUT(DECODER, keys));
      continue;
    }
    if (fds[1].revents) {
      char drain[64];
      while (read(WAKE_PIPE[0], drain, sizeof drain) > 0) {
      }
    }
    if (!INPUT_ENDED && fds[0].revents) READ_INPUT();
  }
}

void TTY_LOG_END(int status, int sig) {
  if (!DOOR_SESSION) return;
  const char* reason = END_REASON;
  if (!reason && !sig) reason = status == 0 ? "finished" : status == 255 ? "break" : "run-time error";
  DOORLOG_ENDED(DOOR_LINK.LOG, status, sig, reason);
}

bool TTY_DOOR() { return DOOR_SESSION; }

void TTY_DOOR_WRITING(bool done) {
  if (!DOOR_SESSION) return;
  if (done)
    DOORLOG_WRITTEN(DOOR_LINK.LOG);
  else
    DOORLOG_SNAPSHOT(DOOR_LINK.LOG);
}

// A host that reaps its door at once can drop what the door wrote last (the
// closing screen, a notice) before passing it on: a door on a terminal
// gives it a moment, unless the caller is gone.
static const int LINGER_MS = 300;

static void LINGER() {
  if (!DOOR_SESSION || !isatty(OUT) || CALLER_GONE || OUTPUT_LOST || TTY_GOT_HANGUP) return;
  struct pollfd hangup {IN, 0, 0};
  poll(&hangup, 1, LINGER_MS);  // ends early on a hang-up
}

// A key from the caller within ms; false when none came, the caller went
// or a signal asked to stop. Telnet commands are no key.
static bool CALLER_KEY_WITHIN(int ms) {
  const long long deadline = NOW_MS() + ms;
  for (;;) {
    HANDLE_FLAGS();
    if (SHOW_PENDING) {
      SHOW_PENDING = false;
      SHOW_NOW();
    }
    if (TTY_GOT_HANGUP || TTY_GOT_BREAK || CALLER_GONE || OUTPUT_LOST) return false;
    const long long left = deadline - NOW_MS();
    if (left <= 0) return false;
    struct pollfd fds[2] = {{IN, POLLIN, 0}, {WAKE_PIPE[0], POLLIN, 0}};
    const int n = poll(fds, 2, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (fds[1].revents) {
      char drain[64];
      while (read(WAKE_PIPE[0], drain, sizeof drain) > 0) {
      }
    }
    if (!fds[0].revents) continue;
    unsigned char bytes[256];
    const ssize_t got = read(IN, bytes, sizeof bytes);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      CALLER_GONE = true;
      return false;
    }
    if (got > 0 && (!DOOR_LINK.TELNET || TELNET_RECEIVE(bytes, static_cast<int>(got)) > 0)) return true;
  }
}

// The host repaints its own screen the moment a door ends: a door's last
// screen (the closing screen, the farewell, a notice) stands until the
// caller presses a key, for the idle time at most (a minute without one).
// Where the last row the caller sees is free, a prompt there says so.
static const int LAST_SCREEN_MS = 60000;
static const char PROMPT[] = "Press a key to return to the board.";

static bool DOOR_HOLD_LAST_SCREEN() {
  if (!DOOR_SESSION || CALLER_GONE || OUTPUT_LOST || TTY_GOT_HANGUP || !SHOWN_SCREEN) return false;
  const char* reason = END_REASON;
  const bool notice = reason && (std::strcmp(reason, "idle") == 0 || std::strcmp(reason, "time up") == 0);
  if (reason && !notice) return false;  // the caller's own break, or a signal's
  if (!notice) {
    static unsigned char last[SCREEN_LENGTH];
    std::memcpy(last, SHOWN_SCREEN, SCREEN_LENGTH);
    const int row = MODE.SHOWN_ROWS;
    unsigned char* cells = last + (row - 1) * SCREEN_WIDTH * 2;
    bool free = true;
    for (int column = 0; column < SCREEN_WIDTH; ++column)
      free = free && (cells[column * 2] == ' ' || cells[column * 2] == 0);
    if (free) {
      for (int column = 0; PROMPT[column]; ++column) {
        cells[column * 2] = static_cast<unsigned char>(PROMPT[column]);
        cells[column * 2 + 1] = 0x07;
      }
      SHOWN_SCREEN = last;
      CURSOR_COLUMN = static_cast<int>(sizeof PROMPT);
      CURSOR_ROW = row;
    }
  }
  SHOW_NOW();
  const int wait = DOOR_LINK.IDLE_SECONDS > 0 ? DOOR_LINK.IDLE_SECONDS * 1000 : LAST_SCREEN_MS;
  CALLER_KEY_WITHIN(wait);
  return true;
}

void BACKEND_EXIT(int status) {
  const bool held = DOOR_HOLD_LAST_SCREEN();
  const sigset_t set = TTY_SIGNALS();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  HANDLE_FLAGS();
  TTY_HAND_BACK(true);
  TTY_PUT_SIZE_BACK();
  if (!held) LINGER();
  TTY_LOG_END(status, 0);
  std::exit(status);
}
