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

// Light grey on black may show in the terminal's default colours, as curses
// draws its normal text (pair 0).
bool shows(const TERMVIEW& view, const MEMORY_VIEW& frame) {
  for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell) {
    const VIEWCELL seen = VIEW_CELL(view, cell % SCREEN_WIDTH + 1, cell / SCREEN_WIDTH + 1);
    const unsigned char code = frame.screen[cell * 2], attr = frame.screen[cell * 2 + 1] & 0x7F;
    const char32_t wanted = CP437_UNICODE[code];
    if ((seen.character == 0 ? U' ' : seen.character) != wanted) return false;
    const bool normal = attr == 0x07 && seen.bg < 0 && seen.fg < 0;
    if (!normal && seen.bg != colour(attr >> 4)) return false;
    if (!normal && wanted != U' ' && seen.fg != colour(attr & 15)) return false;
  }
  int column = 0, row = 0;
  VIEW_CURSOR(view, column, row);
  return column == frame.column && row == frame.row;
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
    if (end.status != 0) std::fprintf(stderr, "the artist run ended with status %d\n", end.status);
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

}  // namespace

int main() {
  record_run();
  const std::vector<MEMORY_VIEW>& frames = MEMORY_RECORDED();

  static PAINTSHADOW shadow;
  static PAINTOUT out;
  // What the terminal backend sets for TERM=xterm-256color on 80x25.
  PAINTMODE mode{false, COLOURS_XTERM};
  mode.erase_in_colour = true;
  mode.rows = SCREEN_DEPTH;
  mode.rest_attr = 0x07;
  PAINT_FORGET(shadow);
  NCURSES_OPEN();
  TERMVIEW ours_view, theirs_view;
  VIEW_OPEN(ours_view, SCREEN_WIDTH, SCREEN_DEPTH);
  VIEW_OPEN(theirs_view, SCREEN_WIDTH, SCREEN_DEPTH);

  CATEGORY echo_ascii{"echoed ASCII key"}, echo_high{"echoed code page 437 key 80h-FFh"},
      edit{"Backspace and other edits"}, cursor{"cursor only (Enter, next box)"},
      nothing{"nothing changed"}, screens{"screen transitions (above)"};
  int mismatches = 0;
  long ours_total = 0, theirs_total = 0;

  std::printf("appgen vs ncurses, TERM=xterm-256color, one whole artist run (%zu frames)\n", frames.size());
  std::printf("%-44s %6s %8s %8s %6s\n", "transition", "cells", "appgen", "ncurses", "ratio");
  const unsigned char* before = nullptr;
  const char* before_name = "start";
  bool first = true;
  for (const MEMORY_VIEW& frame : frames) {
    out.length = 0;
    PAINT(shadow, frame.screen, frame.column, frame.row, mode, out);
    const std::string theirs = NCURSES_PAINT(frame.screen, frame.column, frame.row);
    VIEW_FEED(ours_view, out.bytes, static_cast<size_t>(out.length));
    VIEW_FEED(theirs_view, theirs.data(), theirs.size());
    mismatches += !shows(ours_view, frame) + !shows(theirs_view, frame);
    ours_total += out.length;
    theirs_total += static_cast<long>(theirs.size());

    int cells = 0;
    for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell)
      cells += !before || std::memcmp(before + cell * 2, frame.screen + cell * 2, 2) != 0;
    const char* name = image_name(frame.screen);
    const int ours = out.length, sent = static_cast<int>(theirs.size());
    if (!before || (name && std::strcmp(name, before_name) != 0) || cells > SCREEN_WIDTH) {
      char what[96];
      std::snprintf(what, sizeof what, "%s -> %s", before_name,
                    name ? name : first ? "blank display memory" : "scrolled form");
      std::printf("%-44s %6d %8d %8d %6.2f\n", what, cells, ours, sent, sent ? double(ours) / sent : 0.0);
      add(screens, ours, sent);
    } else if (cells == 0) {
      add(frame.column == shadow.column && ours == 0 ? nothing : cursor, ours, sent);
    } else if (cells == 1 && frame.key >= 32 && frame.key < 127) {
      add(echo_ascii, ours, sent);
    } else if (cells == 1 && frame.key >= 128 && frame.key < 256) {
      add(echo_high, ours, sent);
    } else {
      add(edit, ours, sent);
    }
    if (name) before_name = name;
    if (first) before_name = "blank display memory";
    first = false;
    before = frame.screen;
  }
  out.length = 0;
  PAINT_RESTORE(frames.back().column, frames.back().row, out);
  const std::string endwin_bytes = NCURSES_CLOSE();
  std::printf("%-44s %6s %8d %8zu\n", "hand the terminal back", "", out.length, endwin_bytes.size());

  std::printf("\n%-34s %5s %9s %9s %7s %7s %6s\n", "kind of transition", "count", "appgen", "ncurses",
              "max(a)", "max(n)", "a > n");
  for (const CATEGORY* c : {&screens, &echo_ascii, &echo_high, &edit, &cursor, &nothing})
    if (c->count)
      std::printf("%-34s %5d %9ld %9ld %7d %7d %6d\n", c->name, c->count, c->ours, c->theirs, c->ours_max,
                  c->theirs_max, c->larger);
  std::printf("%-34s %5zu %9ld %9ld\n", "whole run", frames.size(), ours_total, theirs_total);
  if (echo_ascii.count)
    std::printf("bytes per echoed ASCII key: appgen %.2f, ncurses %.2f\n", double(echo_ascii.ours) / echo_ascii.count,
                double(echo_ascii.theirs) / echo_ascii.count);
  std::printf("frames drawn wrong in the emulator: %d\n", mismatches);
  VIEW_CLOSE(ours_view);
  VIEW_CLOSE(theirs_view);
  return mismatches == 0 ? 0 : 1;
}
