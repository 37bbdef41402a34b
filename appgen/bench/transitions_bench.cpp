// Bytes on the wire for a whole artist run: every screen transition and
// every echoed key as appgen's painter sends it, beside the same frames
// shown through ncurses on the same terminal type. Both outputs are played
// into a terminal emulator and checked against the frame, so the two sides
// are known to draw the same thing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cp437.h"
#include "flow.h"
#include "memory.h"
#include "ncurses_paint.h"
#include "paint.h"
#include "pty_harness.h"
#include "screens.h"

namespace {

// ANSi taken with a group, VGA declined, coder without a group; a typo
// mended with Backspace, a years answer refused, a long last reason that
// wraps into row 25 so its Enter scrolls the screen.
const char* const ANSWERS[] = {
    "Pixel Tesr\bt", "Jane Example", "555-0100", "555-0199", "Springfield, XX 00000", "9600",
    "abc", "3", "7", "y", "2", "y", "Example Crew", "n", "y", "4", "C", "n",
    "Example Board One", "Sample Sysop", "555", "Example Board Two", "Other Sysop", "556",
    "I like drawing ANSi screens.", "And code.", "",
    "Because the scene needs more shaded block letters, and I have drawn them for years on end."};

struct CATEGORY {
  const char* name;
  int count = 0;
  long ours = 0, theirs = 0;
  int ours_max = 0, theirs_max = 0;
  int larger = 0;  // transitions where ours sent more than ncurses
};

int colour(int cga) { return (cga & 2) | ((cga & 1) << 2) | ((cga & 4) >> 2) | (cga & 8); }

unsigned vga_rgb(int cga) {
  static const unsigned LEVELS[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return LEVELS[cga];
}

// One way of driving the terminal: appgen's painter mode beside the
// terminal type ncurses is given for the same colours.
struct BENCHMODE {
  const char* name;
  PAINTMODE paint;
  NCURSES_TERM peer;
};

// Light grey on black may show in the terminal's default colours, as curses
// draws its normal text (pair 0). Bright foregrounds are bold on a BBS
// terminal, 24-bit colours are compared as such.
bool shows(const TERMVIEW& view, const MEMORY_VIEW& frame, PAINT_COLOURS colours) {
  for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell) {
    const VIEWCELL seen = VIEW_CELL(view, cell % SCREEN_WIDTH + 1, cell / SCREEN_WIDTH + 1);
    const unsigned char code = frame.SCREEN_CELLS[cell * 2], attr = frame.SCREEN_CELLS[cell * 2 + 1] & 0x7F;
    const char32_t wanted = CP437_UNICODE[code];
    if ((seen.character == 0 ? U' ' : seen.character) != wanted) return false;
    const int fg = attr & 15, bg = attr >> 4;
    // Or, on a 24-bit terminal, in its own palette's white on black.
    const bool normal = attr == 0x07 && ((seen.bg < 0 && seen.fg < 0 && colours != COLOURS_TRUE) ||
                                         (colours == COLOURS_TRUE && seen.fg == 7 && seen.bg == 0));
    if (normal) continue;
    if (colours == COLOURS_TRUE) {
      if (seen.bg_rgb != vga_rgb(bg)) return false;
      if (wanted != U' ' && seen.fg_rgb != vga_rgb(fg)) return false;
    } else if (colours == COLOURS_BBS) {
      if (seen.bg != colour(bg)) return false;
      if (wanted != U' ' && (seen.fg != colour(fg & 7) || seen.bold != ((fg & 8) != 0))) return false;
    } else {
      if (seen.bg != colour(bg)) return false;
      if (wanted != U' ' && seen.fg != colour(fg)) return false;
    }
  }
  int column = 0, row = 0;
  VIEW_CURSOR(view, column, row);
  return column == frame.COLUMN && row == frame.ROW;
}

// ncurses' UTF-8 as it would be on a code page 437 terminal: a byte a character.
int cp437_length(const std::string& utf8) {
  int n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

const char* image_name(const unsigned char* screen) {
  static const struct {
    const char* name;
    const unsigned char* image;
  } IMAGES[] = {{"title", INTROSCREEN}, {"selection", SELECTSCREEN}, {"artist form", ARTSCREEN},
                {"closing screen", FINALSCREEN}};
  for (const auto& image : IMAGES)
    if (std::memcmp(screen, image.image, SCREEN_LENGTH) == 0) return image.name;
  bool blank = true;
  for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell)
    blank = blank && screen[cell * 2] == ' ' && screen[cell * 2 + 1] == 0x07;
  return blank ? "cleared screen" : nullptr;
}

void record_run() {
  MEMORY_RESET();
  MEMORY_RECORD(true);
  MEMORY_KEYS(" 1\r");
  for (const char* answer : ANSWERS) {
    MEMORY_KEYS(answer);
    MEMORY_KEY('\r');
  }
  char dir[] = "/tmp/appgen-bench-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::exit(1);
  try {
    CONSOLE_START();
    APPGEN();
    HALT(0);
  } catch (const PROGRAM_END& end) {
    if (end.STATUS != 0) std::fprintf(stderr, "the artist run ended with status %d\n", end.STATUS);
  }
  std::filesystem::remove_all(dir);
}

void add(CATEGORY& category, int ours, int theirs) {
  ++category.count;
  category.ours += ours;
  category.theirs += theirs;
  if (ours > category.ours_max) category.ours_max = ours;
  if (theirs > category.theirs_max) category.theirs_max = theirs;
  category.larger += ours > theirs;
}

struct TOTALS {
  long ours, theirs;
  int mismatches;
  int transitions_above;  // screen transitions where appgen sent more than ncurses
};

// A byte on a serial line or a modem is 10 bits (start, 8 data, stop).
double seconds(long bytes, int bps) { return static_cast<double>(bytes) * 10.0 / bps; }

TOTALS run_mode(const BENCHMODE& bench, const std::vector<MEMORY_VIEW>& frames) {
  static PAINTSHADOW shadow;
  static PAINTOUT out;
  const PAINTMODE& mode = bench.paint;
  PAINT_FORGET(shadow);
  NCURSES_OPEN(nullptr, bench.peer);
  TERMVIEW ours_view, theirs_view;
  VIEW_OPEN(ours_view, SCREEN_WIDTH, SCREEN_DEPTH);
  VIEW_OPEN(theirs_view, SCREEN_WIDTH, SCREEN_DEPTH);

  CATEGORY echo_ascii{"echoed ASCII key"}, echo_high{"echoed code page 437 key 80h-FFh"},
      edit{"Backspace and other edits"}, cursor{"cursor only (Enter, next box)"},
      nothing{"nothing changed"}, screens{"screen transitions (above)"};
  TOTALS totals{0, 0, 0, 0};

  std::printf("\n== %s, one whole artist run (%zu frames)\n", bench.name, frames.size());
  std::printf("%-44s %6s %8s %8s %6s\n", "transition", "cells", "appgen", "ncurses", "ratio");
  const unsigned char* before = nullptr;
  const char* before_name = "start";
  bool first = true;
  for (const MEMORY_VIEW& frame : frames) {
    out.LENGTH = 0;
    PAINT(shadow, frame.SCREEN_CELLS, frame.COLUMN, frame.ROW, mode, out);
    const std::string theirs = NCURSES_PAINT(frame.SCREEN_CELLS, frame.COLUMN, frame.ROW);
    if (mode.RAW437) {
      const std::string shown = CP437_TO_UTF8(out.BYTES, static_cast<size_t>(out.LENGTH));
      VIEW_FEED(ours_view, shown.data(), shown.size());
    } else {
      VIEW_FEED(ours_view, out.BYTES, static_cast<size_t>(out.LENGTH));
    }
    VIEW_FEED(theirs_view, theirs.data(), theirs.size());
    totals.mismatches += !shows(ours_view, frame, mode.COLOURS) + !shows(theirs_view, frame, mode.COLOURS);
    const int ours = out.LENGTH;
    const int sent = mode.RAW437 ? cp437_length(theirs) : static_cast<int>(theirs.size());
    totals.ours += ours;
    totals.theirs += sent;

    int cells = 0;
    for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell)
      cells += !before || std::memcmp(before + cell * 2, frame.SCREEN_CELLS + cell * 2, 2) != 0;
    const char* name = image_name(frame.SCREEN_CELLS);
    if (!before || (name && std::strcmp(name, before_name) != 0) || cells > SCREEN_WIDTH) {
      char what[96];
      std::snprintf(what, sizeof what, "%s -> %s", before_name,
                    name ? name : first ? "blank display memory" : "scrolled form");
      std::printf("%-44s %6d %8d %8d %6.2f\n", what, cells, ours, sent, sent ? double(ours) / sent : 0.0);
      add(screens, ours, sent);
      totals.transitions_above += ours > sent;
    } else if (cells == 0) {
      add(frame.COLUMN == shadow.COLUMN && ours == 0 ? nothing : cursor, ours, sent);
    } else if (cells == 1 && frame.KEY >= 32 && frame.KEY < 127) {
      add(echo_ascii, ours, sent);
    } else if (cells == 1 && frame.KEY >= 128 && frame.KEY < 256) {
      add(echo_high, ours, sent);
    } else {
      add(edit, ours, sent);
    }
    if (name) before_name = name;
    if (first) before_name = "blank display memory";
    first = false;
    before = frame.SCREEN_CELLS;
  }
  out.LENGTH = 0;
  PAINT_RESTORE(frames.back().COLUMN, frames.back().ROW, out);
  const std::string endwin_bytes = NCURSES_CLOSE();
  std::printf("%-44s %6s %8d %8zu\n", "hand the terminal back", "", out.LENGTH, endwin_bytes.size());

  std::printf("\n%-34s %5s %9s %9s %7s %7s %6s\n", "kind of transition", "count", "appgen", "ncurses",
              "max(a)", "max(n)", "a > n");
  for (const CATEGORY* c : {&screens, &echo_ascii, &echo_high, &edit, &cursor, &nothing})
    if (c->count)
      std::printf("%-34s %5d %9ld %9ld %7d %7d %6d\n", c->name, c->count, c->ours, c->theirs, c->ours_max,
                  c->theirs_max, c->larger);
  std::printf("%-34s %5zu %9ld %9ld\n", "whole run", frames.size(), totals.ours, totals.theirs);
  std::printf("whole run at 2400 bps: appgen %.1f s, ncurses %.1f s; at 14400 bps: appgen %.1f s, ncurses %.1f s\n",
              seconds(totals.ours, 2400), seconds(totals.theirs, 2400), seconds(totals.ours, 14400),
              seconds(totals.theirs, 14400));
  if (echo_ascii.count)
    std::printf("bytes per echoed ASCII key: appgen %.2f, ncurses %.2f\n", double(echo_ascii.ours) / echo_ascii.count,
                double(echo_ascii.theirs) / echo_ascii.count);
  std::printf("frames drawn wrong in the emulator: %d\n", totals.mismatches);
  VIEW_CLOSE(ours_view);
  VIEW_CLOSE(theirs_view);
  return totals;
}

PAINTMODE paint_mode(bool raw437, PAINT_COLOURS colours, bool door = false) {
  // What the terminal backend sets on an 80x25 terminal, and in a door.
  PAINTMODE mode{raw437, colours};
  mode.ED2_ONLY = door;
  mode.ERASE_IN_COLOUR = true;
  mode.ROWS = SCREEN_DEPTH;
  mode.REST_ATTR = 0x07;
  return mode;
}

}  // namespace

int main() {
  record_run();
  const std::vector<MEMORY_VIEW>& frames = MEMORY_RECORDED();
  const BENCHMODE MODES[] = {
      {"UTF-8, 16 colours (TERM=xterm-256color; ncurses on xterm-256color)", paint_mode(false, COLOURS_XTERM),
       NCURSES_XTERM},
      {"code page 437, BBS colours (TERM=ansi; ncurses on ansi, counted a byte a character)",
       paint_mode(true, COLOURS_BBS), NCURSES_ANSI},
      {"UTF-8, 24-bit colours (COLORTERM=truecolor; ncurses on xterm-direct)", paint_mode(false, COLOURS_TRUE),
       NCURSES_DIRECT},
      // The door's caller may have the PC's own ANSI driver, which erases by ED 2 alone.
      {"code page 437, BBS colours, a door (ncurses on ansi, counted a byte a character)",
       paint_mode(true, COLOURS_BBS, true), NCURSES_ANSI},
  };
  const int COUNT = sizeof MODES / sizeof MODES[0];
  TOTALS totals[COUNT];
  int mismatches = 0;
  for (int i = 0; i < COUNT; ++i) {
    totals[i] = run_mode(MODES[i], frames);
    mismatches += totals[i].mismatches;
  }
  std::printf("\n== summary: a whole artist application\n");
  std::printf("%-30s %9s %9s %10s %10s %14s\n", "mode", "appgen", "ncurses", "2400 bps", "14400 bps",
              "transitions>nc");
  const char* SHORT[COUNT] = {"UTF-8, 16 colours", "code page 437, BBS colours", "UTF-8, 24-bit",
                              "code page 437, a door"};
  for (int i = 0; i < COUNT; ++i)
    std::printf("%-30s %9ld %9ld %9.1fs %9.1fs %14d\n", SHORT[i], totals[i].ours, totals[i].theirs,
                seconds(totals[i].ours, 2400), seconds(totals[i].ours, 14400), totals[i].transitions_above);
  int above = 0;
  for (const TOTALS& t : totals) above += t.transitions_above;
  std::printf("aim: code page 437 at or under UTF-8 (%ld <= %ld: %s); no screen transition above ncurses' in any "
              "mode (%s)\n",
              totals[1].ours, totals[0].ours, totals[1].ours <= totals[0].ours ? "met" : "NOT met",
              above == 0 ? "met" : "NOT met");
  return mismatches == 0 ? 0 : 1;
}
