#include "dac.h"

#include <cstring>

void dac_reset(vga_dac& dac) {
  std::memset(dac.level, 0, sizeof dac.level);
  dac.write_index = 0;
  dac.component = 0;
}

void dac_write_block(vga_dac& dac, const uint8_t* values, int n) {
  int at = dac.write_index * 3 + dac.component;
  while (n > 0) {
    // Up to the end of the table in one stretch, then round to entry 0.
    const int stretch = n < 768 - at ? n : 768 - at;
    // The DAC keeps six bits per level.
    for (int i = 0; i < stretch; ++i) dac.level[at + i] = values[i] & 0x3F;
    values += stretch;
    n -= stretch;
    at = (at + stretch) % 768;
  }
  dac.write_index = static_cast<uint8_t>(at / 3);
  dac.component = static_cast<uint8_t>(at % 3);
}

uint8_t dac_level_8bit(uint8_t level) {
  // 63 is odd, so v * 255 / 63 is never exactly half way: + 31 rounds.
  return static_cast<uint8_t>((level * 255u + 31u) / 63u);
}
