// A backend for measuring: keys scripted in, and every show kept as a
// frame (display memory, cursor, the key that led to it), so a whole run
// can be painted afterwards by any painter and its bytes counted.
#pragma once

#include <string_view>
#include <vector>

#include "console.h"

struct RECORDED_FRAME {
  unsigned char screen[SCREEN_LENGTH];
  int column, row;
  int key;  // the last key taken before this show, -1 before the first
};

// Thrown by the program's end with its exit status.
struct RECORDED_END {
  int status;
};

void RECORD_KEYS(std::string_view text);  // each byte one key
void RECORD_KEY(int key);
const std::vector<RECORDED_FRAME>& RECORDED_FRAMES();
