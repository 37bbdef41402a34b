// Display memory written out: the painter's bytes in one go, with the
// terminal signals held; a full buffer waited out, a closed output noticed.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "backend.h"
#include "caller.h"
#include "telnet.h"
#include "tty.h"

volatile sig_atomic_t PAINTING;
volatile sig_atomic_t OUTPUT_LOST;
static PAINTOUT PAINT_OUT;

// A door's connection may come non-blocking (the flag belongs to the socket
// the host shares with us): a full buffer is waited out, never dropped, for
// as long as the caller's clocks run, and a hang-up ends the wait. Past the
// clocks the last words still get a few seconds. Safe inside a handler.
static const int LAST_WORDS_MS = 5000;
static long long LAST_WORDS_DEADLINE_MS = -1;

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
bool OUT_SOCKET;

void WRITE_RAW(const char* bytes, int length) {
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

// On a telnet stream a byte FFh goes out doubled.
void WRITE_ALL(const char* bytes, int length) {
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

// Paints with the terminal signals held, so no handler meets half a paint.
void SHOW_NOW() {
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

void BACKEND_SHOW(const unsigned char* shown, int column, int row) {
  SHOWN_SCREEN = shown;
  CURSOR_COLUMN = column;
  CURSOR_ROW = row;
  HANDLE_FLAGS();
  SHOW_PENDING = TTY_INPUT_WAITING();
  if (!SHOW_PENDING) SHOW_NOW();
}
