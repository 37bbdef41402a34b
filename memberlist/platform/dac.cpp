#include "dac.h"

#include <cstring>

void dac_reset(vga_dac& dac) {
  std::memset(dac.level, 0, sizeof dac.level);
  dac.write_index = 0;
  dac.component = 0;
}
