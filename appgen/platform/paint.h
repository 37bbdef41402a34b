// The painter: from what the terminal shows (its shadow) and what display
// memory holds, the bytes that bring the terminal up to date. Pure; the
// terminal backend writes the bytes in one go.
#pragma once

#include "console.h"

enum PAINT_COLOURS {
  COLOURS_XTERM,  // 16 colours, bright foregrounds as 90-97
  COLOURS_BBS,    // 8 colours, bright foregrounds as bold
  COLOURS_TRUE,   // the VGA's exact colours as 24-bit SGR
};

struct PAINTMODE {
  bool RAW437;  // code page 437 bytes as they are, not UTF-8
  PAINT_COLOURS COLOURS;
  // The terminal erases in the current background colour: runs of blanks
  // are erased and scrolls made by the terminal instead of sent cell by cell.
  bool ERASE_IN_COLOUR = false;
  int ROWS = 0;        // the terminal's height when known: a scroll on 25 rows is one line feed
  // The rows of the screen the terminal shows: a door's caller of 24 rows
  // sees the top 24, and nothing is drawn below them, the cursor hidden there.
  int SHOWN_ROWS = SCREEN_DEPTH;
  int REST_ATTR = -1;  // attribute each paint leaves the terminal at (echoes need no SGR), -1 none
  bool ED2_ONLY = false;  // a door's caller, perhaps on the PC's own ANSI driver: screens erased by ED 2 alone
};

struct PAINTSHADOW {
  unsigned char SHOWN_CELLS[SCREEN_LENGTH];  // what the terminal shows
  bool VALID;                                // false: unknown, paint every cell
  int ATTR;                                  // attribute the SGR state stands at, -1 unknown
  int COLUMN, ROW;                           // terminal cursor, 0 unknown; column 81 after column 80
  bool CURSOR_HIDDEN;                        // hidden while it stands below the rows shown
};

// Worst case: every cell with a cursor move, a full 24-bit SGR and 3 bytes.
inline constexpr int PAINT_MAX = SCREEN_WIDTH * SCREEN_DEPTH * 56 + 64;

struct PAINTOUT {
  int LENGTH;
  char BYTES[PAINT_MAX];
};

// The terminal's contents become unknown: the next paint clears and sends all.
void PAINT_FORGET(PAINTSHADOW& shadow);

// Appends to out the bytes that make the terminal show screen with the
// cursor at column, row (1-based), and updates the shadow to match: the
// changes, or a clear and a fresh paint where that is shorter. Not to be
// re-entered (from a signal handler while a paint is under way).
void PAINT(PAINTSHADOW& shadow, const unsigned char* screen, int column, int row,
           const PAINTMODE& mode, PAINTOUT& out);

// Appends the bytes that hand the terminal back: attributes reset, autowrap
// on, cursor shown at column, row. Safe inside a signal handler.
void PAINT_RESTORE(int column, int row, PAINTOUT& out);

// Appends a cursor move to column, row.
void PAINT_GOTO(int column, int row, PAINTOUT& out);
