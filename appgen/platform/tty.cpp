// The POSIX terminal backend: raw keyboard input, display memory mirrored
// to the terminal, and the terminal handed back exactly as found on every
// way out, signals and crashes included.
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

static const char NOTICE[] = "Please enlarge the terminal to at least 80x25.";

static const int IN = 0, OUT = 1;
static bool input_tty;         // stdin is a terminal whose settings we changed
static struct termios saved;   // its settings as found
static PAINTMODE mode;
static PAINTSHADOW shadow;
static PAINTOUT out, signal_out;
static KEYDECODER decoder;
static int wake_pipe[2] = {-1, -1};
static sigset_t held_mask;     // the mask before BACKEND_HOLD_SIGNALS

// Keys read but not yet taken.
static const int QUEUE_SIZE = 1024;
static int queue[QUEUE_SIZE];
static int queue_head, queue_count;
static bool input_ended;

static volatile sig_atomic_t got_break, got_winch, got_cont;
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

static void wake() {
  const int saved_errno = errno;
  const char byte = 0;
  const ssize_t written = write(wake_pipe[1], &byte, 1);  // when full, a wake-up is pending anyway
  (void)written;
  errno = saved_errno;
}

static void set_raw() {
  if (!input_tty) return;
  struct termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(IN, TCSANOW, &raw);
}

// Gives the terminal back. Called from signal handlers too: only
// async-signal-safe calls. paint_first brings the screen up to date before.
static void hand_back(bool paint_first) {
  signal_out.length = 0;
  int column = 1, row = 2;  // below the notice when the screen is not shown
  if (!too_small) {
    if (paint_first && !painting) PAINT(shadow, SCREEN, WHEREX(), WHEREY(), mode, signal_out);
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

// The signals that concern the terminal.
static sigset_t terminal_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGWINCH, SIGCONT, SIGTSTP, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
  return set;
}

static void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  // The terminal signals never run inside one another's handlers.
  action.sa_mask = terminal_signals();
  if (flags & SA_NODEFER) sigdelset(&action.sa_mask, sig);  // raised again from inside
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

static void on_wake_signal(int sig) {
  if (sig == SIGINT) got_break = 1;
  if (sig == SIGWINCH) got_winch = 1;
  if (sig == SIGCONT) got_cont = 1;
  wake();
}

static void on_stop(int) {
  const int saved_errno = errno;
  hand_back(false);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Running again (or the stop was refused): raw mode and a full repaint.
  handle(SIGTSTP, on_stop, SA_RESTART);
  got_cont = 1;
  wake();
  errno = saved_errno;
}

// Ends the process as the signal does by default, terminal restored first.
// The handler was reset to the default on entry, so raising it again ends us.
static void on_end(int sig) {
  hand_back(true);
  raise(sig);
}

// A crash: the terminal back without a paint (the fault may lie there), then
// the handler found at start takes over. A fault of the program happens again
// once the handler returns; a crash signal sent by someone is sent again.
static struct sigaction crash_before[NSIG];
static void on_crash(int sig, siginfo_t* info, void*) {
  hand_back(false);
  sigaction(sig, &crash_before[sig], nullptr);
  if (info->si_code <= 0) raise(sig);
}

// Paints with the terminal signals held, so no handler meets half a paint.
static void show_now() {
  if (too_small) return;
  const sigset_t set = terminal_signals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &set, &before);
  painting = 1;
  out.length = 0;
  PAINT(shadow, SCREEN, WHEREX(), WHEREY(), mode, out);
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
  if (got_cont) {
    got_cont = 0;
    set_raw();
    repaint = true;
  }
  if (got_winch) {
    got_winch = 0;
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
  set_raw();

  handle(SIGINT, on_wake_signal, SA_RESTART);
  handle(SIGWINCH, on_wake_signal, SA_RESTART);
  handle(SIGCONT, on_wake_signal, SA_RESTART);
  handle(SIGTSTP, on_stop, SA_RESTART);
  for (int s : {SIGTERM, SIGHUP, SIGQUIT}) handle(s, on_end, SA_RESETHAND | SA_NODEFER);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(s, &action, &crash_before[s]);
  }

  check_size();  // clears the terminal, or asks for a bigger one
}

void BACKEND_SHOW() {
  handle_flags();
  show_now();
}

int BACKEND_KEY() {
  for (;;) {
    handle_flags();
    if (got_break) {
      got_break = 0;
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

void BACKEND_HOLD_SIGNALS() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &held_mask);
}

void BACKEND_RELEASE_SIGNALS() { sigprocmask(SIG_SETMASK, &held_mask, nullptr); }

void BACKEND_EXIT(int status) {
  const sigset_t set = terminal_signals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  handle_flags();
  hand_back(true);
  std::exit(status);
}
