// The VGA DAC as the intro's ports see it: a write address, then red, green
// and blue of each entry in turn, the address moving on after each blue.
#pragma once
#include <cstdint>

#include "vga.h"

struct vga_dac {
  uint8_t level[768];  // 6-bit levels, entry k at 3k..3k+2
  uint8_t write_index;
  uint8_t component;   // 0 red, 1 green, 2 blue
};

// A DAC level 0-63 as 0-255, rounded to nearest.
uint8_t dac_level_8bit(uint8_t level);

void dac_reset(vga_dac& dac);  // every entry black, as before the first upload
// Inline: a single data-port write is a few instructions.
inline void dac_write_address(vga_dac& dac, uint8_t index) {
  dac.write_index = index;
  dac.component = 0;
}
inline void dac_write_data(vga_dac& dac, uint8_t value) {
  // The DAC keeps six bits per level.
  dac.level[dac.write_index * 3 + dac.component] = value & 0x3F;
  if (++dac.component == 3) {
    dac.component = 0;
    dac.write_index = static_cast<uint8_t>(dac.write_index + 1);
  }
}
// n data-port writes at once: the levels run on from the write position
// through the 768 bytes, wrapping after entry 255, as n single writes would.
void dac_write_block(vga_dac& dac, const uint8_t* values, int n);

// What the DAC makes of a write to one of its ports; other ports are ignored.
inline void dac_port_out(vga_dac& dac, uint16_t port, uint8_t value) {
  if (port == PORT_DAC_WRITE_ADDRESS) dac_write_address(dac, value);
  if (port == PORT_DAC_DATA) dac_write_data(dac, value);
}
inline void dac_port_out_block(vga_dac& dac, uint16_t port, const uint8_t* bytes, int n) {
  if (port == PORT_DAC_DATA) {
    dac_write_block(dac, bytes, n);
  } else {
    for (int i = 0; i < n; ++i) dac_port_out(dac, port, bytes[i]);
  }
}
