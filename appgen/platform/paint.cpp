// Painting display memory onto an ANSI terminal: only the changed cells,
// cursor moves only between runs, SGR only where the attribute changes.
// Where the terminal erases in colour, a blank screen and the blanks that
// end a row are erased, and a scroll of the whole screen is the terminal's own.
// Nothing here allocates or calls the C library, so the signal handlers of
// the terminal backend may use it too.
#include "paint.h"

#include "cp437.h"

static void PUT(PAINTOUT& out, const char* text) {
  while (*text) out.BYTES[out.LENGTH++] = *text++;
}

static void PUT_NUMBER(PAINTOUT& out, int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out.BYTES[out.LENGTH++] = digits[--count];
}

void PAINT_FORGET(PAINTSHADOW& shadow) {
  shadow.VALID = false;
  shadow.ATTR = -1;
  shadow.COLUMN = shadow.ROW = 0;
}

void PAINT_GOTO(int column, int row, PAINTOUT& out) {
  PUT(out, "\x1b[");
  if (row != 1 || column != 1) PUT_NUMBER(out, row);
  if (column != 1) {
    PUT(out, ";");
    PUT_NUMBER(out, column);
  }
  PUT(out, "H");
}

// Moves the terminal cursor from where the shadow has it to column, row by
// the shortest of: nothing, CR to the row's start, CR LF to the next row's
// start, forward or back on the row, or an absolute move.
static void MOVE_TO(PAINTSHADOW& s, int column, int row, PAINTOUT& out) {
  if (s.ROW == row && s.COLUMN == column) return;
  if (s.ROW == row && s.COLUMN != 0 && column == 1) {
    PUT(out, "\r");
  } else if (s.ROW != 0 && row == s.ROW + 1 && column == 1) {
    PUT(out, "\r\n");
  } else if (s.ROW == row && s.COLUMN != 0 && s.COLUMN < column && s.COLUMN <= SCREEN_WIDTH) {
    PUT(out, "\x1b[");
    if (column - s.COLUMN > 1) PUT_NUMBER(out, column - s.COLUMN);
    PUT(out, "C");
  } else if (s.ROW == row && s.COLUMN == column + 1 && s.COLUMN <= SCREEN_WIDTH) {
    PUT(out, "\b");  // one back, as after a Backspace echo
  } else if (s.ROW == row && s.COLUMN > column && s.COLUMN <= SCREEN_WIDTH) {
    PUT(out, "\x1b[");
    PUT_NUMBER(out, s.COLUMN - column);
    PUT(out, "D");
  } else {
    PAINT_GOTO(column, row, out);
  }
  s.COLUMN = column;
  s.ROW = row;
}

// CGA colour numbers have blue in bit 0 and red in bit 2, ANSI the reverse.
static int ANSI_COLOUR(int cga) { return (cga & 2) | ((cga & 1) << 2) | ((cga & 4) >> 2); }

static void RGB(PAINTOUT& out, int cga) {
  static const unsigned char LEVELS[16][3] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  };
  for (int i = 0; i < 3; ++i) {
    PUT(out, ";");
    PUT_NUMBER(out, LEVELS[cga][i]);
  }
}

// SGR for a change from the shadow's attribute to attr (blink bit ignored):
// only the half that changed, unless the state is unknown or bold must go.
static void COLOUR(PAINTSHADOW& s, int attr, PAINT_COLOURS colours, PAINTOUT& out) {
  attr &= 0x7F;
  if (s.ATTR == attr) return;
  const int fg = attr & 15, bg = attr >> 4;
  bool send_fg = s.ATTR < 0 || (s.ATTR & 15) != fg;
  bool send_bg = s.ATTR < 0 || (s.ATTR >> 4) != bg;
  PUT(out, "\x1b[");
  const char* sep = "";
  if (s.ATTR < 0 || (colours == COLOURS_BBS && (s.ATTR & 8) && !(fg & 8))) {
    PUT(out, "0");
    sep = ";";
    send_fg = send_bg = true;
  }
  if (send_fg) {
    PUT(out, sep);
    sep = ";";
    if (colours == COLOURS_TRUE) {
      PUT(out, "38;2");
      RGB(out, fg);
    } else if (colours == COLOURS_BBS) {
      if ((fg & 8) && !(s.ATTR >= 0 && (s.ATTR & 8))) PUT(out, "1;");
      PUT_NUMBER(out, 30 + ANSI_COLOUR(fg & 7));
    } else {
      PUT_NUMBER(out, (fg & 8 ? 90 : 30) + ANSI_COLOUR(fg & 7));
    }
  }
  if (send_bg) {
    PUT(out, sep);
    if (colours == COLOURS_TRUE) {
      PUT(out, "48;2");
      RGB(out, bg);
    } else {
      PUT_NUMBER(out, 40 + ANSI_COLOUR(bg));
    }
  }
  PUT(out, "m");
  s.ATTR = attr;
}

static void CHARACTER(unsigned char code, bool raw437, PAINTOUT& out) {
  if (raw437) {
    // Controls would act on the terminal instead of showing a glyph.
    out.BYTES[out.LENGTH++] = static_cast<char>(code < 32 || code == 127 ? ' ' : code);
    return;
  }
  out.LENGTH += CP437_UTF8(code, out.BYTES + out.LENGTH);
}

static int CHARACTER_LENGTH(unsigned char code, bool raw437) {
  char bytes[4];
  return raw437 ? 1 : CP437_UTF8(code, bytes);
}

static const int CELLS = SCREEN_WIDTH * SCREEN_DEPTH;

static bool BLANK(unsigned char code) { return code == ' ' || code == 0; }

// Two cells look alike: the same attribute (blink aside) and the same
// character, byte 0 and a blank both showing as a blank.
static bool SAME(const unsigned char* a, const unsigned char* b) {
  return (a[1] & 0x7F) == (b[1] & 0x7F) && (a[0] == b[0] || (BLANK(a[0]) && BLANK(b[0])));
}

// Cells from..to-1 as an erase in attr leaves them.
static void ERASED(PAINTSHADOW& s, int from, int to, int attr) {
  for (int cell = from; cell < to; ++cell) {
    s.SHOWN_CELLS[cell * 2] = ' ';
    s.SHOWN_CELLS[cell * 2 + 1] = static_cast<unsigned char>(attr);
  }
}

static int DIFFERING(const PAINTSHADOW& s, const unsigned char* screen, int from, int to) {
  int count = 0;
  for (int cell = from; cell < to; ++cell) count += !SAME(s.SHOWN_CELLS + cell * 2, screen + cell * 2);
  return count;
}

// Erasing (up to 5 bytes) pays once it saves sending this many cells.
static const int ERASE_AT_LEAST = 6;

// From which cell on the cells up to end are blanks of one attribute (end
// when the last is no blank).
static int BLANK_RUN(const unsigned char* screen, int begin, int end) {
  int from = end;
  while (from > begin && BLANK(screen[(from - 1) * 2]) &&
         (screen[(from - 1) * 2 + 1] & 0x7F) == (screen[(end - 1) * 2 + 1] & 0x7F))
    --from;
  return from;
}

// The attribute most blanks of screen have, -1 when there are none.
static int COMMONEST_BLANK(const unsigned char* screen) {
  int count[128] = {};
  int best = -1;
  for (int cell = 0; cell < CELLS; ++cell)
    if (BLANK(screen[cell * 2])) {
      const int attr = screen[cell * 2 + 1] & 0x7F;
      if (++count[attr] > (best < 0 ? 0 : count[best])) best = attr;
    }
  return best;
}

static int SHOWN(const PAINTMODE& mode) {
  return mode.SHOWN_ROWS > 0 && mode.SHOWN_ROWS < SCREEN_DEPTH ? mode.SHOWN_ROWS : SCREEN_DEPTH;
}

// The rows shown one row up in display memory: the terminal scrolls them
// itself, and only the new bottom row is left to paint.
static bool SCROLLED(const PAINTSHADOW& s, const unsigned char* screen, int shown) {
  const int cells = shown * SCREEN_WIDTH;
  for (int cell = 0; cell < cells - SCREEN_WIDTH; ++cell)
    if (!SAME(s.SHOWN_CELLS + (cell + SCREEN_WIDTH) * 2, screen + cell * 2)) return false;
  return DIFFERING(s, screen, 0, cells) > SCREEN_WIDTH;
}

static void SCROLL(PAINTSHADOW& s, const PAINTMODE& mode, int shown, PAINTOUT& out) {
  if (s.ATTR < 0) COLOUR(s, mode.REST_ATTR >= 0 ? mode.REST_ATTR : 0x07, mode.COLOURS, out);
  // CR LF, as a terminal that turns LF into CR LF on output moves alike.
  if (mode.ROWS == shown) {
    if (s.ROW != shown) PAINT_GOTO(1, shown, out);
    PUT(out, "\r\n");
    s.COLUMN = 1;
    s.ROW = shown;
  } else {
    // Only the top rows of a taller terminal: a scrolling region for the
    // one line feed (setting and resetting it homes the cursor).
    PUT(out, "\x1b[1;");
    PUT_NUMBER(out, shown);
    PUT(out, "r\x1b[");
    PUT_NUMBER(out, shown);
    PUT(out, "H\r\n\x1b[r");
    s.COLUMN = s.ROW = 1;
  }
  const int cells = shown * SCREEN_WIDTH;
  for (int i = 0; i < (cells - SCREEN_WIDTH) * 2; ++i) s.SHOWN_CELLS[i] = s.SHOWN_CELLS[i + SCREEN_WIDTH * 2];
  ERASED(s, cells - SCREEN_WIDTH, cells, s.ATTR);
}

// Instead of a move forward on the row, the unchanged cells in between sent
// again when that is shorter and takes no SGR.
static bool RESEND_GAP(PAINTSHADOW& s, const unsigned char* screen, int column, int row, bool raw437,
                       PAINTOUT& out) {
  if (s.ROW != row || s.COLUMN < 1 || s.COLUMN >= column || s.COLUMN > SCREEN_WIDTH) return false;
  const int gap = column - s.COLUMN;
  const int move_cost = gap == 1 ? 3 : gap < 10 ? 4 : 5;
  int bytes = 0;
  for (int c = s.COLUMN; c < column; ++c) {
    const unsigned char* cell = screen + ((row - 1) * SCREEN_WIDTH + c - 1) * 2;
    if ((cell[1] & 0x7F) != s.ATTR) return false;
    bytes += CHARACTER_LENGTH(cell[0], raw437);
  }
  if (bytes >= move_cost) return false;
  for (int c = s.COLUMN; c < column; ++c) {
    const int at = ((row - 1) * SCREEN_WIDTH + c - 1) * 2;
    CHARACTER(screen[at], raw437, out);
    s.SHOWN_CELLS[at] = screen[at];
  }
  s.COLUMN = column;
  return true;
}

// The length of MOVE_TO's move from column, row to to_column, to_row; out
// is left as it was.
static int MOVE_LENGTH(int column, int row, int to_column, int to_row, PAINTOUT& out) {
  PAINTSHADOW probe{};
  probe.COLUMN = column;
  probe.ROW = row;
  const int start = out.LENGTH;
  MOVE_TO(probe, to_column, to_row, out);
  const int length = out.LENGTH - start;
  out.LENGTH = start;
  return length;
}

// A screen of blanks, the cursor bound for column, row. ED 2 leaves the
// cursor where it stands, so where the terminal knows ED 0 an erase from
// home is shorter whenever the cursor is going home or near it anyway. The
// PC's own ANSI driver knows ED 2 alone; a local ANSI terminal knows ED 0.
static void ERASE_SCREEN(PAINTSHADOW& s, int column, int row, bool ed0, PAINTOUT& out) {
  const int via_home = MOVE_LENGTH(s.COLUMN, s.ROW, 1, 1, out) + 3 + MOVE_LENGTH(1, 1, column, row, out);
  if (ed0 && via_home < 4 + MOVE_LENGTH(s.COLUMN, s.ROW, column, row, out)) {
    MOVE_TO(s, 1, 1, out);
    PUT(out, "\x1b[J");
  } else {
    PUT(out, "\x1b[2J");
  }
}

static void PAINT_INTO(PAINTSHADOW& s, const unsigned char* screen, int column, int row, const PAINTMODE& mode,
                  PAINTOUT& out) {
  if (column < 1) column = 1;
  if (column > SCREEN_WIDTH) column = SCREEN_WIDTH;
  if (row < 1) row = 1;
  if (row > SCREEN_DEPTH) row = SCREEN_DEPTH;
  const bool known = s.VALID;
  bool full = !known;
  const bool erase = mode.ERASE_IN_COLOUR;
  // Erasing characters and scrolling regions are beyond what the PC's own
  // ANSI driver knows: BBS terminals get erases of lines and screens only,
  // and a scroll only where a line feed on row 25 makes it.
  const bool vt100 = erase && mode.COLOURS != COLOURS_BBS;
  const int shown = SHOWN(mode);
  const int cells = shown * SCREEN_WIDTH;
  if (full) {
    // Autowrap off: a character in column 80 of row 25 must not scroll.
    PUT(out, "\x1b[?7l");
    s.ATTR = -1;
    const int background = erase ? COMMONEST_BLANK(screen) : -1;
    if (background >= 0) {
      // Erased in the commonest blank, so only the rest is sent.
      COLOUR(s, background, mode.COLOURS, out);
      ERASED(s, 0, CELLS, background);
      full = false;
    } else {
      PUT(out, "\x1b[0m");
    }
    PUT(out, "\x1b[H\x1b[2J");
    s.COLUMN = s.ROW = 1;
  } else if (erase && (vt100 || mode.ROWS == shown) && SCROLLED(s, screen, shown)) {
    SCROLL(s, mode, shown, out);
  }
  // Each row's closing run of blanks, and the screen's (0: all blank).
  int row_blanks[SCREEN_DEPTH];
  for (int r = 0; r < SCREEN_DEPTH; ++r) row_blanks[r] = BLANK_RUN(screen, r * SCREEN_WIDTH, (r + 1) * SCREEN_WIDTH);
  const int screen_blanks = BLANK_RUN(screen, 0, cells);
  for (int cell = 0; cell < cells; ++cell) {
    const unsigned char code = screen[cell * 2], attr = screen[cell * 2 + 1];
    if (!full && SAME(s.SHOWN_CELLS + cell * 2, screen + cell * 2)) continue;
    const int c = cell % SCREEN_WIDTH + 1, r = cell / SCREEN_WIDTH + 1;
    const int row_end = r * SCREEN_WIDTH;
    if (!full && erase && screen_blanks == 0 && DIFFERING(s, screen, cell, cells) >= ERASE_AT_LEAST) {
      // A screen of blanks in one attribute: one erase of the terminal.
      COLOUR(s, attr, mode.COLOURS, out);
      ERASE_SCREEN(s, column, row, erase && !mode.ED2_ONLY, out);
      ERASED(s, 0, CELLS, attr);
      break;
    }
    if (!full && erase && cell >= row_blanks[r - 1] &&
        DIFFERING(s, screen, cell, row_end) >= ERASE_AT_LEAST) {
      // Blanks to the end of the row: erased, on a BBS terminal to the end
      // of its line (it has 80 columns), elsewhere exactly those cells, so
      // no colour spills past column 80 of a wider terminal.
      MOVE_TO(s, c, r, out);
      COLOUR(s, attr, mode.COLOURS, out);
      if (vt100) {
        PUT(out, "\x1b[");
        PUT_NUMBER(out, row_end - cell);
        PUT(out, "X");
      } else {
        PUT(out, "\x1b[K");
      }
      ERASED(s, cell, row_end, attr);
      cell = row_end - 1;
      continue;
    }
    if (full || !RESEND_GAP(s, screen, c, r, mode.RAW437, out)) MOVE_TO(s, c, r, out);
    COLOUR(s, attr, mode.COLOURS, out);
    CHARACTER(code, mode.RAW437, out);
    s.SHOWN_CELLS[cell * 2] = code;
    s.SHOWN_CELLS[cell * 2 + 1] = attr;
    ++s.COLUMN;  // stays on the row: with autowrap off column 81 means "after 80"
  }
  s.VALID = true;
  if (mode.REST_ATTR >= 0 && s.ATTR >= 0) COLOUR(s, mode.REST_ATTR, mode.COLOURS, out);
  if (shown == SCREEN_DEPTH) {
    MOVE_TO(s, column, row, out);
    return;
  }
  // Below the rows shown the cursor is hidden where it stands: a move there
  // would land on the last row shown, or scroll the terminal.
  const bool hide = row > shown;
  if (hide != s.CURSOR_HIDDEN || !known) PUT(out, hide ? "\x1b[?25l" : "\x1b[?25h");
  s.CURSOR_HIDDEN = hide;
  if (!hide) MOVE_TO(s, column, row, out);
}

// A change this large may cost more than clearing and painting afresh.
static const int FRESH_WORTH_TRYING = 400;

void PAINT(PAINTSHADOW& s, const unsigned char* screen, int column, int row, const PAINTMODE& mode,
           PAINTOUT& out) {
  const int start = out.LENGTH;
  const bool known = s.VALID;
  PAINT_INTO(s, screen, column, row, mode, out);
  if (!known || out.LENGTH - start < FRESH_WORTH_TRYING) return;
  // Not re-entered: the terminal backend's handlers paint only when no
  // paint is under way.
  static PAINTSHADOW fresh;
  static PAINTOUT fresh_out;
  PAINT_FORGET(fresh);
  fresh_out.LENGTH = 0;
  PAINT_INTO(fresh, screen, column, row, mode, fresh_out);
  if (fresh_out.LENGTH >= out.LENGTH - start) return;
  for (int i = 0; i < fresh_out.LENGTH; ++i) out.BYTES[start + i] = fresh_out.BYTES[i];
  out.LENGTH = start + fresh_out.LENGTH;
  s = fresh;
}

void PAINT_RESTORE(int column, int row, PAINTOUT& out) {
  PUT(out, "\x1b[0m\x1b[?7h\x1b[?25h");
  PAINT_GOTO(column, row, out);
}
