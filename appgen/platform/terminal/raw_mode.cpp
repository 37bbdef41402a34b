// Raw input and the terminal handed back as it was found: its settings,
// the painter's state undone, the cursor left below what was shown.
#include <termios.h>
#include <unistd.h>

#include "caller.h"
#include "console.h"
#include "tty.h"

bool INPUT_TTY;
static struct termios SAVED_TERMIOS;  // its settings as found
static PAINTOUT SIGNAL_OUT;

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

void TTY_RAW_START() {
  INPUT_TTY = isatty(IN) && tcgetattr(IN, &SAVED_TERMIOS) == 0;
  TTY_SET_RAW();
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
