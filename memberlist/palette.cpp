// The intro's palette and the two routines that use it: the upload to the
// DAC at the start of a vertical retrace (the wait for it is the driver's
// too), and the rotation that makes the logo's colours run through its letters.
#include <cstring>

#include "intro.h"
#include "vga.h"

// 256 entries of red, green, blue, 6-bit levels. Writable: the logo range is
// rotated in place and never restored.
uint8_t palette[768] = {
    // 0: background
    0, 0, 6,
    // 1-15: yellow ramp, not drawn
    4, 4, 0, 8, 8, 0, 12, 12, 0, 16, 16, 0, 20, 20, 0, 24, 24, 0, 28, 28, 0, 32, 32, 0,
    36, 36, 0, 40, 40, 0, 44, 44, 0, 48, 48, 0, 52, 52, 0, 56, 56, 0, 60, 60, 0,
    // 16-31: grey ramp; 22-29 are the star colours
    0, 0, 0, 3, 3, 3, 7, 7, 7, 12, 12, 12, 16, 16, 16, 20, 20, 20, 24, 24, 24, 29, 29, 29,
    33, 33, 33, 37, 37, 37, 41, 41, 41, 46, 46, 46, 50, 50, 50, 54, 54, 54, 58, 58, 58, 63, 63, 63,
    // 32-47: text colour 1, red
    31, 0, 0, 35, 0, 0, 40, 0, 0, 44, 0, 0, 49, 0, 0, 53, 0, 0, 58, 0, 0, 63, 0, 0,
    59, 0, 0, 55, 0, 0, 51, 0, 0, 47, 0, 0, 43, 0, 0, 39, 0, 0, 35, 0, 0, 31, 0, 0,
    // 48-63: text colour 2, blue
    0, 0, 31, 0, 0, 35, 0, 0, 40, 0, 0, 44, 0, 0, 49, 0, 0, 53, 0, 0, 58, 0, 0, 63,
    0, 0, 59, 0, 0, 55, 0, 0, 51, 0, 0, 47, 0, 0, 43, 0, 0, 39, 0, 0, 35, 0, 0, 31,
    // 64-79: text colour 3, green
    0, 31, 0, 0, 35, 0, 0, 40, 0, 0, 44, 0, 0, 49, 0, 0, 53, 0, 0, 58, 0, 0, 63, 0,
    0, 59, 0, 0, 55, 0, 0, 51, 0, 0, 47, 0, 0, 43, 0, 0, 39, 0, 0, 35, 0, 0, 31, 0,
    // 80-95: text colour 4, white
    31, 31, 31, 35, 35, 35, 40, 40, 40, 44, 44, 44, 49, 49, 49, 53, 53, 53, 58, 58, 58, 63, 63, 63,
    59, 59, 59, 55, 55, 55, 51, 51, 51, 47, 47, 47, 43, 43, 43, 39, 39, 39, 35, 35, 35, 31, 31, 31,
    // 96-111: text colour 5, magenta
    31, 0, 31, 35, 0, 35, 40, 0, 40, 44, 0, 44, 49, 0, 49, 53, 0, 53, 58, 0, 58, 63, 0, 63,
    59, 0, 59, 55, 0, 55, 51, 0, 51, 47, 0, 47, 43, 0, 43, 39, 0, 39, 35, 0, 35, 31, 0, 31,
    // 112-127: text colour 6, yellow
    53, 47, 0, 54, 49, 0, 55, 51, 0, 57, 53, 0, 58, 56, 0, 60, 58, 0, 61, 60, 0, 63, 63, 0,
    61, 60, 0, 60, 58, 0, 59, 56, 0, 58, 54, 0, 56, 52, 0, 55, 50, 0, 54, 48, 0, 53, 47, 0,
    // 128-143: logo: yellow wave rising
    6, 5, 0, 10, 9, 0, 13, 12, 0, 17, 16, 0, 20, 20, 0, 24, 23, 0, 27, 27, 0, 31, 31, 0,
    35, 34, 0, 38, 38, 0, 42, 41, 0, 45, 45, 0, 49, 49, 0, 52, 52, 0, 56, 56, 0, 59, 59, 0,
    // 144-158: logo: yellow wave falling
    56, 56, 0, 52, 52, 0, 49, 49, 0, 45, 45, 0, 41, 41, 0, 37, 37, 0, 33, 33, 0, 30, 30, 0,
    26, 26, 0, 22, 22, 0, 19, 19, 0, 15, 15, 0, 11, 11, 0, 7, 7, 0, 3, 3, 0,
    // 159-160: logo: gap
    0, 0, 0, 0, 0, 0,
    // 161-175: logo: red wave rising
    3, 0, 0, 7, 0, 0, 11, 0, 0, 15, 0, 0, 19, 0, 0, 23, 0, 0, 27, 0, 0, 31, 0, 0,
    35, 0, 0, 39, 0, 0, 43, 0, 0, 47, 0, 0, 51, 0, 0, 55, 0, 0, 59, 0, 0,
    // 176-190: logo: red wave falling
    59, 0, 0, 56, 0, 0, 52, 0, 0, 47, 0, 0, 43, 0, 0, 40, 0, 0, 36, 0, 0, 31, 0, 0,
    28, 0, 0, 24, 0, 0, 20, 0, 0, 15, 0, 0, 12, 0, 0, 8, 0, 0, 4, 0, 0,
    // 191: logo: gap
    0, 0, 0,
    // 192-206: logo: green wave rising
    0, 3, 0, 0, 7, 0, 0, 11, 0, 0, 15, 0, 0, 19, 0, 0, 23, 0, 0, 27, 0, 0, 31, 0,
    0, 35, 0, 0, 39, 0, 0, 43, 0, 0, 47, 0, 0, 51, 0, 0, 55, 0, 0, 59, 0,
    // 207: logo: green peak
    0, 60, 0,
    // 208-222: logo: green wave falling
    0, 56, 0, 0, 52, 0, 0, 49, 0, 0, 45, 0, 0, 41, 0, 0, 37, 0, 0, 33, 0, 0, 30, 0,
    0, 26, 0, 0, 22, 0, 0, 19, 0, 0, 15, 0, 0, 11, 0, 0, 7, 0, 0, 3, 0,
    // 223-239: logo: blue wave rising
    0, 0, 3, 0, 0, 7, 0, 0, 10, 0, 0, 14, 0, 0, 17, 0, 0, 21, 0, 0, 24, 0, 0, 28,
    0, 0, 31, 0, 0, 35, 0, 0, 38, 0, 0, 42, 0, 0, 45, 0, 0, 49, 0, 0, 52, 0, 0, 56,
    0, 0, 59,
    // 240-254: logo: blue wave falling
    0, 0, 59, 0, 0, 56, 0, 0, 52, 0, 0, 47, 0, 0, 43, 0, 0, 40, 0, 0, 36, 0, 0, 31,
    0, 0, 28, 0, 0, 24, 0, 0, 20, 0, 0, 15, 0, 0, 12, 0, 0, 8, 0, 0, 4,
    // 255: white, not drawn
    63, 63, 63,
};

void wait_for_retrace() {
  while (port_in(PORT_INPUT_STATUS_1) & STATUS_VERTICAL_RETRACE) {
  }
  while (!(port_in(PORT_INPUT_STATUS_1) & STATUS_VERTICAL_RETRACE)) {
  }
}

void set_palette(uint16_t first, uint16_t last, const uint8_t* pal) {
  const int n = (last - first + 1) * 3;
  const uint8_t* source = pal + 3 * first;
  // The whole upload lands while the display is blanked.
  wait_for_retrace();
  port_out(PORT_DAC_WRITE_ADDRESS, static_cast<uint8_t>(first & 0xFF));
  disable_interrupts();
  port_out_block(PORT_DAC_DATA, source, n);
  enable_interrupts();
}

void rotate_palette(uint16_t first, uint16_t last, uint8_t* pal) {
  // Each colour moves one entry down; the first wraps round to the last.
  // One block move rather than a copy per byte.
  uint8_t saved[3];
  std::memcpy(saved, pal + 3 * first, 3);
  std::memmove(pal + 3 * first, pal + 3 * first + 3, 3 * static_cast<size_t>(last - first));
  std::memcpy(pal + 3 * last, saved, 3);
}
