// ncurses drives the terminal here as a curses program would: light grey on
// black is its normal text (pair 0), every other attribute a colour pair of
// its own (bright foregrounds as colours 8-15, on ansi as bold, on
// xterm-direct the VGA's colours), each code page 437 character as its
// Unicode character.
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
static SCREEN* screen_of_term;
static NCURSES_TERM term_type;
static bool counting;  // out is the file of the counted output
static long read_up_to;  // bytes of the output file already handed out

// On ansi only 64 pairs: the foreground's bright bit is bold instead.
static int pair(int attr) {
  if (term_type == NCURSES_ANSI) {
    const int p = (attr >> 4 & 7) * 8 + (attr & 7);
    return p == 0x07 ? 0 : p == 0 ? 0x07 : p;
  }
  return attr == 0x07 ? 0 : attr + 1;
}
static int rgb(int cga) {
  static const int LEVELS[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return LEVELS[cga];
}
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

void NCURSES_OPEN(FILE* terminal, NCURSES_TERM term) {
  term_type = term;
  const char* name = term == NCURSES_ANSI ? "ansi" : term == NCURSES_DIRECT ? "xterm-direct2" : "xterm-256color";
  std::setlocale(LC_ALL, "C.UTF-8");
  // A file has no size of its own: it gets it from the environment.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  counting = !terminal;
  out = terminal ? terminal : std::tmpfile();
  FILE* in = terminal ? stdin : std::fopen("/dev/null", "r");
  read_up_to = 0;
  if (!out || !in || !(screen_of_term = newterm(name, out, in))) {
    std::fprintf(stderr, "ncurses: no %s terminal\n", name);
    std::exit(1);
  }
  start_color();
  for (int attr = 0; attr < 128; ++attr) {
    if (pair(attr) == 0) continue;
    if (term == NCURSES_DIRECT)
      init_extended_pair(pair(attr), rgb(attr & 15), rgb(attr >> 4));
    else if (term == NCURSES_ANSI)
      init_extended_pair(pair(attr), colour(attr & 7), colour(attr >> 4));
    else
      init_extended_pair(pair(attr), colour(attr & 15), colour(attr >> 4));
  }
}

std::string NCURSES_PAINT(const unsigned char* cells, int column, int row) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const unsigned char* cell = cells + (r * 80 + c) * 2;
      wchar_t text[2] = {static_cast<wchar_t>(CP437_UNICODE[cell[0]]), 0};
      cchar_t ch;
      int p = pair(cell[1] & 0x7F);
      const attr_t bold = term_type == NCURSES_ANSI && (cell[1] & 8) ? A_BOLD : A_NORMAL;
      setcchar(&ch, text, bold, 0, &p);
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
  std::string bytes = sent();
  delscreen(screen_of_term);
  if (counting) std::fclose(out);
  return bytes;
}
