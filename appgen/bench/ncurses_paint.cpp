// ncurses drives the terminal here as a curses program would: light grey on
// black is its normal text (pair 0), every other attribute a colour pair of
// its own (bright foregrounds as colours 8-15), each code page 437 character
// as its Unicode character.
#define NCURSES_WIDECHAR 1
#include "ncurses_paint.h"

#include <curses.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "cp437.h"

static FILE* out;
static bool counting;  // out is the file of the counted output
static long read_up_to;  // bytes of the output file already handed out

static short pair(int attr) { return static_cast<short>(attr == 0x07 ? 0 : attr + 1); }
static int colour(int cga) { return (cga & 2) | ((cga & 1) << 2) | ((cga & 4) >> 2) | (cga & 8); }

// Everything ncurses wrote since the last call.
static std::string sent() {
  if (!counting) return {};
  std::fflush(out);
  struct stat st {};
  fstat(fileno(out), &st);
  std::string bytes(static_cast<size_t>(st.st_size - read_up_to), '\0');
  const ssize_t got = pread(fileno(out), bytes.data(), bytes.size(), read_up_to);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  read_up_to += static_cast<long>(bytes.size());
  return bytes;
}

void NCURSES_OPEN(FILE* terminal) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // A file has no size of its own: it gets it from the environment.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  counting = !terminal;
  out = terminal ? terminal : std::tmpfile();
  FILE* in = terminal ? stdin : std::fopen("/dev/null", "r");
  if (!out || !in || !newterm("xterm-256color", out, in)) {
    std::fprintf(stderr, "ncurses: no xterm-256color terminal\n");
    std::exit(1);
  }
  start_color();
  for (int attr = 0; attr < 128; ++attr)
    if (pair(attr) != 0)
      init_pair(pair(attr), static_cast<short>(colour(attr & 15)), static_cast<short>(colour(attr >> 4)));
}

std::string NCURSES_PAINT(const unsigned char* cells, int column, int row) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const unsigned char* cell = cells + (r * 80 + c) * 2;
      wchar_t text[2] = {static_cast<wchar_t>(CP437_UNICODE[cell[0]]), 0};
      cchar_t ch;
      setcchar(&ch, text, A_NORMAL, pair(cell[1] & 0x7F), nullptr);
      mvwadd_wch(stdscr, r, c, &ch);  // the last cell reports an error, yet is set
    }
  wmove(stdscr, row - 1, column - 1);
  wrefresh(stdscr);
  return sent();
}

void NCURSES_WAIT_KEY() {
  raw();
  noecho();
  wgetch(stdscr);
}

std::string NCURSES_CLOSE() {
  endwin();
  return sent();
}
