// The POSIX terminal device, one concern a file: start and end here, raw
// mode and its restoring (raw_mode.cpp), keys read and decoded (input.cpp),
// display memory written out (output.cpp), the size it needs (size.cpp) and
// the signals that lead to a way out (signals.cpp). The terminal is handed
// back exactly as found on every way out. A door's caller is reached over
// this same device through the door's connection (appgen/door/caller.h).
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <strings.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "backend.h"
#include "caller.h"
#include "tty.h"

int IN = 0, OUT = 1;
PAINTMODE MODE;
PAINTSHADOW SHADOW;

// What the console handed over at its last show: its display memory and cursor.
const unsigned char* SHOWN_SCREEN;
int CURSOR_COLUMN = 1, CURSOR_ROW = 1;

long long NOW_MS() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

static bool NAMES(const char* value, std::initializer_list<const char*> list) {
  if (!value) return false;
  for (const char* name : list)
    if (strcasecmp(value, name) == 0) return true;
  return false;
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
  TTY_INPUT_START();
  TTY_RAW_START();
  TTY_CATCH_SIGNALS();
  ASK_FOR_ROOM();
  CHECK_SIZE();  // asks for a bigger terminal; the first show clears it and paints
}

// A terminal has nothing to do when a line read begins.
void BACKEND_READ_START() {}

void BACKEND_EXIT(int status) {
  const bool held = DOOR_HOLD_LAST_SCREEN();
  const sigset_t set = TTY_SIGNALS();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  HANDLE_FLAGS();
  TTY_HAND_BACK(true);
  TTY_PUT_SIZE_BACK();
  if (!held) DOOR_LINGER();
  TTY_LOG_END(status, 0);
  std::exit(status);
}
