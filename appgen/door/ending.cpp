// How a door ends: its last screen held for the caller's key, a moment for
// the host to pass the last bytes on, its last line in the host's log.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "caller.h"
#include "console.h"
#include "telnet.h"
#include "tty.h"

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

void DOOR_LINGER() {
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
    if (fds[1].revents) TTY_DRAIN_WAKE();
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

bool DOOR_HOLD_LAST_SCREEN() {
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
