// Logo zoom: one band of the logo picture per frame, centred on row 100.
// The picture holds the logo at six sizes, so nothing is scaled here.
#include <cstring>

#include "intro.h"

// band_table is generated with logo_picture from the logo's source, where
// the bands' rows are written once.

void logo_step(uint16_t& zoom, uint16_t zoom_direction, uint16_t zoom_limit, uint16_t& band,
               uint8_t* frame_buffer) {
  // zoom numbers the band table in use; the intro has only the one.
  const uint16_t* table = band_table;
  const uint16_t first = table[2 * band - 1];
  const uint16_t height = table[2 * band];
  const uint16_t top = static_cast<uint16_t>(100 - height / 2u);
  // Whole rows, zeros included: the band replaces whatever the rows held.
  std::memcpy(frame_buffer + top * SCREEN_W, logo_picture + first * SCREEN_W,
              static_cast<size_t>(height) * SCREEN_W);
  if (zoom_direction == 0 && band != 1) band = static_cast<uint16_t>(band - 1);
  if (zoom_direction == 1) {
    band = static_cast<uint16_t>(band + 1);
    if (band > zoom_limit) zoom = 0;
  }
}
