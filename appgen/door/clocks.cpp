// A door's clocks: the caller is let go when the time on the board is up or
// no key came for the idle time, one line on the last row saying why, and
// warned on that row a minute before the time is up.
#include <initializer_list>

#include "caller.h"
#include "console.h"
#include "tty.h"

static long long DOOR_DEADLINE_MS = -1, IDLE_DEADLINE_MS = -1;
static long long WARNING_AT_MS = -1;     // the minute's warning before the time is up, -1 none or given
static long long WARNING_UNTIL_MS = -1;  // while the warning stands, when its row is drawn again

void DOOR_START_CLOCKS() {
  const long long now = NOW_MS();
  if (DOOR_LINK.SECONDS_LEFT >= 0) {
    DOOR_DEADLINE_MS = now + DOOR_LINK.SECONDS_LEFT * 1000;
    if (DOOR_LINK.SECONDS_LEFT > DOOR_LINK.WARN_SECONDS)
      WARNING_AT_MS = DOOR_DEADLINE_MS - DOOR_LINK.WARN_SECONDS * 1000LL;
  }
  if (DOOR_LINK.IDLE_SECONDS > 0) IDLE_DEADLINE_MS = now + static_cast<long long>(DOOR_LINK.IDLE_SECONDS) * 1000;
}

// The program ends as a hang-up does once either has come; -1 while
// neither will.
int DOOR_WAIT_MS() {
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

bool DOOR_TIME_UP() {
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

void DOOR_KEYS_CAME() {
  if (DOOR_LINK.IDLE_SECONDS > 0)
    IDLE_DEADLINE_MS = NOW_MS() + static_cast<long long>(DOOR_LINK.IDLE_SECONDS) * 1000;
  DOOR_WARNING_OFF();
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

void DOOR_CLOCKS_TICK() {
  DOOR_WARN();
  if (WARNING_UNTIL_MS >= 0 && NOW_MS() >= WARNING_UNTIL_MS) DOOR_WARNING_OFF();
}

// How long a door's next timer (the warning and its end) is away, -1 none.
int DOOR_TIMER_MS() {
  long long wait = -1;
  const long long now = NOW_MS();
  for (long long at : {WARNING_AT_MS, WARNING_UNTIL_MS})
    if (at >= 0 && (wait < 0 || at - now < wait)) wait = at - now > 0 ? at - now : 0;
  return wait < 0 ? -1 : wait > 1000000000 ? 1000000000 : static_cast<int>(wait);
}
