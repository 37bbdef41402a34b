// The logo zoom's six bands, largest first, as the tests expect them. Written
// out here, apart from the program's own table, so a fault in either shows.
#pragma once
#include <cstdint>

struct logo_band {
  uint16_t band;          // 1 (largest) to 6
  uint16_t first;         // first picture row
  uint16_t height;        // in rows
  uint16_t screen_first;  // the screen rows the zoom shows it on
  uint16_t screen_last;
};

inline constexpr logo_band logo_bands[6] = {
    {1, 0, 59, 71, 129},  {2, 60, 45, 78, 122},  {3, 106, 37, 82, 118},
    {4, 144, 26, 87, 112}, {5, 171, 15, 93, 107}, {6, 187, 11, 95, 105},
};
