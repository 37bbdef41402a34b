// The six built-in screen images, 80x25 cells of character and attribute.
#pragma once

#define APPGEN_SCREEN(NAME)                        \
  inline constexpr int NAME##_WIDTH = 80;          \
  inline constexpr int NAME##_DEPTH = 25;          \
  inline constexpr int NAME##_LENGTH = 4000;       \
  extern const unsigned char NAME[NAME##_LENGTH];

APPGEN_SCREEN(INTROSCREEN)
APPGEN_SCREEN(SELECTSCREEN)
APPGEN_SCREEN(ARTSCREEN)
APPGEN_SCREEN(COURSCREEN)
APPGEN_SCREEN(DISTSCREEN)
APPGEN_SCREEN(FINALSCREEN)

#undef APPGEN_SCREEN
