#include "dac.h"

#include <cstring>

void dac_reset(vga_dac& dac) {
  std::memset(dac.level, 0, sizeof dac.level);
  dac.write_index = 0;
  dac.component = 0;
}

void dac_write_address(vga_dac& dac, uint8_t index) {
  dac.write_index = index;
  dac.component = 0;
}

void dac_write_data(vga_dac& dac, uint8_t value) {
  // The DAC keeps six bits per level.
  dac.level[dac.write_index * 3 + dac.component] = value & 0x3F;
  if (++dac.component == 3) {
    dac.component = 0;
    dac.write_index = static_cast<uint8_t>(dac.write_index + 1);
  }
}
