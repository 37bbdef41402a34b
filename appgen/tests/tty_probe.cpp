// A tiny program over the terminal backend alone, for pty tests of the
// backend: it shows a fixed picture, logs every key it gets as its number
// on rows 3-22, and ends on "q" (0), a break (255) or the end of input (254).
// "h" and "r" hold and release the signals; "c" crashes it. It keeps display
// memory and the cursor of its own, as the console does in appgen itself.
#include <sys/mman.h>

#include <cstdio>
#include <cstring>

#include "backend.h"
#include "console.h"

static unsigned char cells[SCREEN_LENGTH];  // display memory: character, attribute
static int cursor_column = 21, cursor_row = 12;

static void put(int column, int row, const char* text, unsigned char attr) {
  for (; *text; ++text, ++column) {
    cells[((row - 1) * 80 + column - 1) * 2] = static_cast<unsigned char>(*text);
    cells[((row - 1) * 80 + column - 1) * 2 + 1] = attr;
  }
}

int main() {
  for (int cell = 0; cell < 2000; ++cell) {
    cells[cell * 2] = ' ';
    cells[cell * 2 + 1] = 0x07;
  }
  put(1, 1, "PROBE", 0x1E);
  const char glyphs[] = {1, 3, 127, static_cast<char>(219), static_cast<char>(130), 0};
  put(1, 2, glyphs, 0x0C);
  put(80, 25, "Z", 0x4F);  // the corner cell: writing it must not scroll
  BACKEND_START();
  BACKEND_SHOW(cells, cursor_column, cursor_row);
  for (int count = 0;; ++count) {
    const int key = BACKEND_KEY();
    char line[32];
    std::snprintf(line, sizeof line, "key %-10d", key);
    put(1, 3 + count % 20, line, 0x07);
    cursor_column = 1;
    cursor_row = 3 + (count + 1) % 20;
    // Held or released before the key shows, so a test that sees it may signal at once.
    if (key == 'h') BACKEND_HOLD_SIGNALS();
    BACKEND_SHOW(cells, cursor_column, cursor_row);
    if (key == 'r') BACKEND_RELEASE_SIGNALS();
    if (key == 'q') BACKEND_EXIT(0);
    if (key == KEY_BREAK) BACKEND_EXIT(255);
    if (key == KEY_END) BACKEND_EXIT(254);
    if (key == 'c') {  // a write to a read-only page: a fault no sanitizer intercepts
      void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      *static_cast<volatile char*>(page) = 1;
    }
  }
}
