// The platform's shared core, this folder: the console over its device (this
// file: display memory, cursor, key wait, line input, line output and the
// break), what a device provides (backend.h), the painter, key decoder and
// code page 437 table the devices share, and text file output. Each device is
// a folder of its own: terminal/, memory/, web/. Everything here works on
// SCREEN; the device only shows it and delivers keys.
#include "console.h"

#include <cstring>

#include "backend.h"

SCREENTYPE SCREEN;
unsigned char TEXTATTR = 0x07;

namespace {

constexpr int ROW_BYTES = SCREEN_WIDTH * 2;
constexpr int LINE_BUFFER_SIZE = CONSOLE_LINE_MAX + 2;  // the line plus CR LF

constexpr int KEY_CTRL_A = 1;
constexpr int KEY_CTRL_D = 4;
constexpr int KEY_CTRL_F = 6;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ENTER = 13;
constexpr int KEY_CTRL_S = 19;
constexpr int KEY_ESC = 27;

int CURSOR_COLUMN = 1;
int CURSOR_ROW = 1;

// The line buffer outlives each read: what lies in it beyond the current place
// (up to RECALL_LENGTH) is the earlier text Ctrl-D and Ctrl-F re-enter.
unsigned char LINE_BUFFER[LINE_BUFFER_SIZE];
int RECALL_LENGTH = 0;

void PUT_CELL(int column, int row, unsigned char ch) {
  int at = ((row - 1) * SCREEN_WIDTH + (column - 1)) * 2;
  SCREEN[at] = ch;
  SCREEN[at + 1] = TEXTATTR;
}

void SCROLL_UP() {
  std::memmove(SCREEN, SCREEN + ROW_BYTES, SCREEN_LENGTH - ROW_BYTES);
  for (int column = 1; column <= SCREEN_WIDTH; ++column) PUT_CELL(column, SCREEN_DEPTH, ' ');
}

void NEW_LINE() {
  CURSOR_COLUMN = 1;
  if (CURSOR_ROW == SCREEN_DEPTH)
    SCROLL_UP();
  else
    ++CURSOR_ROW;
}

void ECHO_KEY(unsigned char ch) {
  PUT_CELL(CURSOR_COLUMN, CURSOR_ROW, ch);
  if (CURSOR_COLUMN == SCREEN_WIDTH)
    NEW_LINE();
  else
    ++CURSOR_COLUMN;
}

// One character off the echo: the cursor never goes back to the row above.
void RUB_OUT() {
  if (CURSOR_COLUMN > 1) --CURSOR_COLUMN;
  PUT_CELL(CURSOR_COLUMN, CURSOR_ROW, ' ');
}

[[noreturn]] void BREAK_OUT() {
  ECHO_KEY('^');
  ECHO_KEY('C');
  NEW_LINE();
  HALT(255);
}

void SHOW_NOW() { BACKEND_SHOW(SCREEN, CURSOR_COLUMN, CURSOR_ROW); }

// A lost input ends the program the way Ctrl-Break does.
int NEXT_KEY() {
  int key = BACKEND_KEY();
  if (key == KEY_BREAK || key == KEY_END) BREAK_OUT();
  return key;
}

}  // namespace

void CONSOLE_START() {
  BACKEND_START();
  SHOW_NOW();
}

void CONSOLE_RESET() {
  std::memset(SCREEN, 0, sizeof SCREEN);
  TEXTATTR = 0x07;
  CURSOR_COLUMN = 1;
  CURSOR_ROW = 1;
  std::memset(LINE_BUFFER, 0, sizeof LINE_BUFFER);
  RECALL_LENGTH = 0;
}

// A place off the screen leaves the cursor where it is.
void GOTOXY(int column, int row) {
  if (column < 1 || column > SCREEN_WIDTH || row < 1 || row > SCREEN_DEPTH) return;
  CURSOR_COLUMN = column;
  CURSOR_ROW = row;
  SHOW_NOW();
}

int WHEREX() { return CURSOR_COLUMN; }
int WHEREY() { return CURSOR_ROW; }

void CLRSCR() {
  for (int row = 1; row <= SCREEN_DEPTH; ++row)
    for (int column = 1; column <= SCREEN_WIDTH; ++column) PUT_CELL(column, row, ' ');
  CURSOR_COLUMN = 1;
  CURSOR_ROW = 1;
  SHOW_NOW();
}

void WAIT_KEY() {
  SHOW_NOW();
  NEXT_KEY();
}

int READLN(unsigned char line[CONSOLE_LINE_MAX]) {
  BACKEND_READ_START();
  int length = 0;
  bool changed = true;  // the program may have written SCREEN since the last show
  for (;;) {
    if (changed) SHOW_NOW();
    changed = false;
    int key = NEXT_KEY();
    if (key == KEY_ENTER) {
      LINE_BUFFER[length] = '\r';
      LINE_BUFFER[length + 1] = '\n';
      RECALL_LENGTH = length;
      NEW_LINE();
      SHOW_NOW();
      std::memcpy(line, LINE_BUFFER, static_cast<size_t>(length));
      return length;
    }
    if (key >= ' ' && key <= 0xFF) {
      if (length == CONSOLE_LINE_MAX) continue;
      LINE_BUFFER[length++] = static_cast<unsigned char>(key);
      if (length > RECALL_LENGTH) RECALL_LENGTH = length;
      ECHO_KEY(static_cast<unsigned char>(key));
      changed = true;
    } else if (key == KEY_BACKSPACE || key == KEY_CTRL_S || key == KEY_ESC || key == KEY_CTRL_A) {
      bool all = key == KEY_ESC || key == KEY_CTRL_A;
      while (length > 0) {
        --length;
        RUB_OUT();
        changed = true;
        if (!all) break;
      }
    } else if (key == KEY_CTRL_D || key == KEY_CTRL_F) {
      bool all = key == KEY_CTRL_F;
      while (length < RECALL_LENGTH) {
        ECHO_KEY(LINE_BUFFER[length++]);
        changed = true;
        if (!all) break;
      }
    }
    // Every other key, control character or extended, is ignored.
  }
}

void WRITELN(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) ECHO_KEY(static_cast<unsigned char>(*p));
  NEW_LINE();
  SHOW_NOW();
}

void HOLD_SIGNALS() { BACKEND_HOLD_SIGNALS(); }
void RELEASE_SIGNALS() { BACKEND_RELEASE_SIGNALS(); }

void HALT(int status) {
  SHOW_NOW();
  BACKEND_EXIT(status);
}
