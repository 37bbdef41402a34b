// Painting display memory onto an ANSI terminal: only the changed cells,
// cursor moves only between runs, SGR only where the attribute changes.
// Nothing here allocates or calls the C library, so the signal handlers of
// the terminal backend may use it too.
#include "paint.h"

#include "cp437.h"

static void put(PAINTOUT& out, const char* text) {
  while (*text) out.bytes[out.length++] = *text++;
}

static void put_number(PAINTOUT& out, int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out.bytes[out.length++] = digits[--count];
}

void PAINT_FORGET(PAINTSHADOW& shadow) {
  shadow.valid = false;
  shadow.attr = -1;
  shadow.column = shadow.row = 0;
}

void PAINT_GOTO(int column, int row, PAINTOUT& out) {
  put(out, "\x1b[");
  if (row != 1 || column != 1) put_number(out, row);
  if (column != 1) {
    put(out, ";");
    put_number(out, column);
  }
  put(out, "H");
}

// Moves the terminal cursor from where the shadow has it to column, row by
// the shortest of: nothing, CR LF to the next row's start, forward or back
// on the row, or an absolute move.
static void move(PAINTSHADOW& s, int column, int row, PAINTOUT& out) {
  if (s.row == row && s.column == column) return;
  if (s.row != 0 && row == s.row + 1 && column == 1) {
    put(out, "\r\n");
  } else if (s.row == row && s.column != 0 && s.column < column && s.column <= SCREEN_WIDTH) {
    put(out, "\x1b[");
    if (column - s.column > 1) put_number(out, column - s.column);
    put(out, "C");
  } else if (s.row == row && s.column == column + 1 && s.column <= SCREEN_WIDTH) {
    put(out, "\b");  // one back, as after a Backspace echo
  } else if (s.row == row && s.column > column && s.column <= SCREEN_WIDTH) {
    put(out, "\x1b[");
    put_number(out, s.column - column);
    put(out, "D");
  } else {
    PAINT_GOTO(column, row, out);
  }
  s.column = column;
  s.row = row;
}

// CGA colour numbers have blue in bit 0 and red in bit 2, ANSI the reverse.
static int ansi_colour(int cga) { return (cga & 2) | ((cga & 1) << 2) | ((cga & 4) >> 2); }

static void rgb(PAINTOUT& out, int cga) {
  static const unsigned char LEVELS[16][3] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  };
  for (int i = 0; i < 3; ++i) {
    put(out, ";");
    put_number(out, LEVELS[cga][i]);
  }
}

// SGR for a change from the shadow's attribute to attr (blink bit ignored):
// only the half that changed, unless the state is unknown or bold must go.
static void colour(PAINTSHADOW& s, int attr, PAINT_COLOURS colours, PAINTOUT& out) {
  attr &= 0x7F;
  if (s.attr == attr) return;
  const int fg = attr & 15, bg = attr >> 4;
  bool send_fg = s.attr < 0 || (s.attr & 15) != fg;
  bool send_bg = s.attr < 0 || (s.attr >> 4) != bg;
  put(out, "\x1b[");
  const char* sep = "";
  if (s.attr < 0 || (colours == COLOURS_BBS && (s.attr & 8) && !(fg & 8))) {
    put(out, "0");
    sep = ";";
    send_fg = send_bg = true;
  }
  if (send_fg) {
    put(out, sep);
    sep = ";";
    if (colours == COLOURS_TRUE) {
      put(out, "38;2");
      rgb(out, fg);
    } else if (colours == COLOURS_BBS) {
      if ((fg & 8) && !(s.attr >= 0 && (s.attr & 8))) put(out, "1;");
      put_number(out, 30 + ansi_colour(fg & 7));
    } else {
      put_number(out, (fg & 8 ? 90 : 30) + ansi_colour(fg & 7));
    }
  }
  if (send_bg) {
    put(out, sep);
    if (colours == COLOURS_TRUE) {
      put(out, "48;2");
      rgb(out, bg);
    } else {
      put_number(out, 40 + ansi_colour(bg));
    }
  }
  put(out, "m");
  s.attr = attr;
}

static void character(unsigned char code, bool raw437, PAINTOUT& out) {
  if (raw437) {
    // Controls would act on the terminal instead of showing a glyph.
    out.bytes[out.length++] = static_cast<char>(code < 32 || code == 127 ? ' ' : code);
    return;
  }
  out.length += CP437_UTF8(code, out.bytes + out.length);
}

void PAINT(PAINTSHADOW& s, const unsigned char* screen, int column, int row, const PAINTMODE& mode,
           PAINTOUT& out) {
  const bool full = !s.valid;
  if (full) {
    // Autowrap off: a character in column 80 of row 25 must not scroll.
    put(out, "\x1b[?7l\x1b[0m\x1b[H\x1b[2J");
    s.attr = -1;
    s.column = s.row = 1;
  }
  for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell) {
    const unsigned char code = screen[cell * 2], attr = screen[cell * 2 + 1];
    if (!full && s.cells[cell * 2] == code && (s.cells[cell * 2 + 1] & 0x7F) == (attr & 0x7F)) continue;
    move(s, cell % SCREEN_WIDTH + 1, cell / SCREEN_WIDTH + 1, out);
    colour(s, attr, mode.colours, out);
    character(code, mode.raw437, out);
    s.cells[cell * 2] = code;
    s.cells[cell * 2 + 1] = attr;
    ++s.column;  // stays on the row: with autowrap off column 81 means "after 80"
  }
  s.valid = true;
  if (column < 1) column = 1;
  if (column > SCREEN_WIDTH) column = SCREEN_WIDTH;
  if (row < 1) row = 1;
  if (row > SCREEN_DEPTH) row = SCREEN_DEPTH;
  move(s, column, row, out);
}

void PAINT_RESTORE(int column, int row, PAINTOUT& out) {
  put(out, "\x1b[0m\x1b[?7h\x1b[?25h");
  PAINT_GOTO(column, row, out);
}
