// The VGA DAC as the intro's ports see it: a write address, then red, green
// and blue of each entry in turn, the address moving on after each blue.
#pragma once
#include <cstdint>

struct vga_dac {
  uint8_t level[768];  // 6-bit levels, entry k at 3k..3k+2
  uint8_t write_index;
  uint8_t component;   // 0 red, 1 green, 2 blue
};

void dac_reset(vga_dac& dac);  // every entry black, as before the first upload
void dac_write_address(vga_dac& dac, uint8_t index);
void dac_write_data(vga_dac& dac, uint8_t value);
