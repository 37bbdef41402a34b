// The header of a frame as an indexed PNG, for the devices that write one:
// 320x200 palette indices, the palette being the DAC's 256 entries.
#pragma once
#include <png.h>

#include <cstdint>

#include "dac.h"

inline void png_frame_header(png_structp png, png_infop info, const uint8_t* levels) {
  png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int k = 0; k < 256; ++k) {
    colours[k].red = dac_level_8bit(levels[3 * k]);
    colours[k].green = dac_level_8bit(levels[3 * k + 1]);
    colours[k].blue = dac_level_8bit(levels[3 * k + 2]);
  }
  png_set_PLTE(png, info, colours, 256);
}
