// The console over its backend: display memory, cursor, key wait, line input,
// line output and the break. Everything here works on SCREEN; the backend only
// shows it and delivers keys.
#include "console.h"

#include <cstring>

#include "backend.h"

SCREENTYPE SCREEN;
unsigned char TEXTATTR = 0x07;

namespace {

constexpr int ROW_BYTES = SCREEN_WIDTH * 2;
constexpr int LINE_BUFFER = CONSOLE_LINE_MAX + 2;  // the line plus CR LF

constexpr int KEY_CTRL_A = 1;
constexpr int KEY_CTRL_D = 4;
constexpr int KEY_CTRL_F = 6;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ENTER = 13;
constexpr int KEY_CTRL_S = 19;
constexpr int KEY_ESC = 27;

int cursor_column = 1;
int cursor_row = 1;

// The line buffer outlives each read: what lies in it beyond the current place
// (up to recall_length) is the earlier text Ctrl-D and Ctrl-F re-enter.
unsigned char line_buffer[LINE_BUFFER];
int recall_length = 0;

void put_cell(int column, int row, unsigned char ch) {
  int at = ((row - 1) * SCREEN_WIDTH + (column - 1)) * 2;
  SCREEN[at] = ch;
  SCREEN[at + 1] = TEXTATTR;
}

void scroll_up() {
  std::memmove(SCREEN, SCREEN + ROW_BYTES, SCREEN_LENGTH - ROW_BYTES);
  for (int column = 1; column <= SCREEN_WIDTH; ++column) put_cell(column, SCREEN_DEPTH, ' ');
}

void line_end() {
  cursor_column = 1;
  if (cursor_row == SCREEN_DEPTH)
    scroll_up();
  else
    ++cursor_row;
}

void echo(unsigned char ch) {
  put_cell(cursor_column, cursor_row, ch);
  if (cursor_column == SCREEN_WIDTH)
    line_end();
  else
    ++cursor_column;
}

// One character off the echo: the cursor never goes back to the row above.
void rub_out() {
  if (cursor_column > 1) --cursor_column;
  put_cell(cursor_column, cursor_row, ' ');
}

[[noreturn]] void break_out() {
  echo('^');
  echo('C');
  line_end();
  HALT(255);
}

void show_now() { BACKEND_SHOW(SCREEN, cursor_column, cursor_row); }

// A lost input ends the program the way Ctrl-Break does.
int next_key() {
  int key = BACKEND_KEY();
  if (key == KEY_BREAK || key == KEY_END) break_out();
  return key;
}

}  // namespace

void CONSOLE_START() {
  BACKEND_START();
  show_now();
}

void CONSOLE_RESET() {
  std::memset(SCREEN, 0, sizeof SCREEN);
  TEXTATTR = 0x07;
  cursor_column = 1;
  cursor_row = 1;
  std::memset(line_buffer, 0, sizeof line_buffer);
  recall_length = 0;
}

// A place off the screen leaves the cursor where it is.
void GOTOXY(int column, int row) {
  if (column < 1 || column > SCREEN_WIDTH || row < 1 || row > SCREEN_DEPTH) return;
  cursor_column = column;
  cursor_row = row;
  show_now();
}

int WHEREX() { return cursor_column; }
int WHEREY() { return cursor_row; }

void CLRSCR() {
  for (int row = 1; row <= SCREEN_DEPTH; ++row)
    for (int column = 1; column <= SCREEN_WIDTH; ++column) put_cell(column, row, ' ');
  cursor_column = 1;
  cursor_row = 1;
  show_now();
}

void WAIT_KEY() {
  show_now();
  next_key();
}

int READLN(unsigned char line[CONSOLE_LINE_MAX]) {
  BACKEND_READ_START();
  int length = 0;
  bool changed = true;  // the program may have written SCREEN since the last show
  for (;;) {
    if (changed) show_now();
    changed = false;
    int key = next_key();
    if (key == KEY_ENTER) {
      line_buffer[length] = '\r';
      line_buffer[length + 1] = '\n';
      recall_length = length;
      line_end();
      show_now();
      std::memcpy(line, line_buffer, static_cast<size_t>(length));
      return length;
    }
    if (key >= ' ' && key <= 0xFF) {
      if (length == CONSOLE_LINE_MAX) continue;
      line_buffer[length++] = static_cast<unsigned char>(key);
      if (length > recall_length) recall_length = length;
      echo(static_cast<unsigned char>(key));
      changed = true;
    } else if (key == KEY_BACKSPACE || key == KEY_CTRL_S || key == KEY_ESC || key == KEY_CTRL_A) {
      bool all = key == KEY_ESC || key == KEY_CTRL_A;
      while (length > 0) {
        --length;
        rub_out();
        changed = true;
        if (!all) break;
      }
    } else if (key == KEY_CTRL_D || key == KEY_CTRL_F) {
      bool all = key == KEY_CTRL_F;
      while (length < recall_length) {
        echo(line_buffer[length++]);
        changed = true;
        if (!all) break;
      }
    }
    // Every other key, control character or extended, is ignored.
  }
}

void WRITELN(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) echo(static_cast<unsigned char>(*p));
  line_end();
  show_now();
}

void HOLD_SIGNALS() { BACKEND_HOLD_SIGNALS(); }
void RELEASE_SIGNALS() { BACKEND_RELEASE_SIGNALS(); }

void HALT(int status) {
  show_now();
  BACKEND_EXIT(status);
}
