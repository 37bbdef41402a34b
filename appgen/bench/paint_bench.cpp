// Prints what the painter sends to the terminal: for each screen image on a
// fresh terminal and after the one before it, and for each echoed key, the
// cells that changed beside the bytes sent in each output mode, and the time
// one paint takes.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "paint.h"
#include "screens.h"

static const struct {
  const char* name;
  PAINTMODE mode;
} MODES[] = {
    // As the terminal backend sets them on an 80x25 terminal that erases in colour.
    {"utf8/16", {false, COLOURS_XTERM, true, SCREEN_DEPTH, 0x07}},
    {"cp437/bbs", {true, COLOURS_BBS, true, SCREEN_DEPTH, 0x07}},
    {"utf8/24bit", {false, COLOURS_TRUE, true, SCREEN_DEPTH, 0x07}},
};
static const int MODE_COUNT = 3;

static PAINTSHADOW shadows[MODE_COUNT];
static PAINTOUT out;
static unsigned char shown[SCREEN_LENGTH];  // display memory as last painted

static int changed_cells(const unsigned char* screen) {
  int cells = 0;
  for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell)
    cells += std::memcmp(shown + cell * 2, screen + cell * 2, 2) != 0;
  return cells;
}

// Paints screen in every mode and prints one line of figures.
static void row(const char* what, const unsigned char* screen, int column, int line) {
  std::printf("%-34s %6d", what, changed_cells(screen));
  for (int m = 0; m < MODE_COUNT; ++m) {
    out.LENGTH = 0;
    PAINT(shadows[m], screen, column, line, MODES[m].mode, out);
    std::printf(" %11d", out.LENGTH);
  }
  std::printf("\n");
  std::memcpy(shown, screen, SCREEN_LENGTH);
}

static void blank(unsigned char* screen) {
  for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell) {
    screen[cell * 2] = ' ';
    screen[cell * 2 + 1] = 0x07;
  }
}

int main() {
  static const struct {
    const char* name;
    const unsigned char* image;
  } IMAGES[] = {{"INTROSCREEN", INTROSCREEN}, {"SELECTSCREEN", SELECTSCREEN}, {"ARTSCREEN", ARTSCREEN},
                {"COURSCREEN", COURSCREEN},   {"DISTSCREEN", DISTSCREEN},     {"FINALSCREEN", FINALSCREEN}};
  static unsigned char screen[SCREEN_LENGTH];

  std::printf("%-34s %6s", "bytes sent", "cells");
  for (const auto& mode : MODES) std::printf(" %11s", mode.name);
  std::printf("\n");

  for (const auto& image : IMAGES) {
    for (auto& shadow : shadows) PAINT_FORGET(shadow);
    blank(shown);  // a fresh terminal: cleared, so count against blanks
    char what[64];
    std::snprintf(what, sizeof what, "%s on a fresh terminal", image.name);
    row(what, image.image, 1, 1);
  }

  for (auto& shadow : shadows) PAINT_FORGET(shadow);
  blank(screen);
  blank(shown);
  row("blank (first paint)", screen, 1, 1);
  for (const auto& image : IMAGES) {
    char what[64];
    std::snprintf(what, sizeof what, "then %s", image.name);
    row(what, image.image, 1, 1);
  }

  // Typing into the selection box: one echoed key per paint.
  std::memcpy(screen, SELECTSCREEN, SCREEN_LENGTH);
  row("then SELECTSCREEN again", screen, 45, 20);
  const char typed[] = "1234567890";
  for (int i = 0; typed[i]; ++i) {
    screen[((19 * SCREEN_WIDTH) + 44 + i) * 2] = static_cast<unsigned char>(typed[i]);
    screen[((19 * SCREEN_WIDTH) + 44 + i) * 2 + 1] = 0x07;
    char what[64];
    std::snprintf(what, sizeof what, "echo of key %d", i + 1);
    row(what, screen, 46 + i, 20);
  }
  // Backspace: a blank in the cell left of the cursor, cursor on it.
  screen[((19 * SCREEN_WIDTH) + 53) * 2] = ' ';
  row("backspace", screen, 54, 20);

  // Time of a full paint of an image and of one echoed key.
  const int rounds = 2000;
  for (int m = 0; m < MODE_COUNT; ++m) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      PAINT_FORGET(shadows[m]);
      out.LENGTH = 0;
      PAINT(shadows[m], IMAGES[i % 6].image, 1, 1, MODES[m].mode, out);
    }
    const auto full = std::chrono::steady_clock::now() - start;
    const auto start_key = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      screen[(19 * SCREEN_WIDTH + 44) * 2] = static_cast<unsigned char>('0' + i % 10);
      out.LENGTH = 0;
      PAINT(shadows[m], screen, 46, 20, MODES[m].mode, out);
    }
    const auto key = std::chrono::steady_clock::now() - start_key;
    std::printf("%-10s full paint %8.1f us, echoed key %6.2f us\n", MODES[m].name,
                std::chrono::duration<double, std::micro>(full).count() / rounds,
                std::chrono::duration<double, std::micro>(key).count() / rounds);
  }
}
