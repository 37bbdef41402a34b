// The in-memory backend: keys are scripted in before a run, display memory
// and cursor are read back after it. A program end surfaces as PROGRAM_END,
// so tests run the program's procedures in-process and catch it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console.h"

// Thrown by the program's end (HALT) with its exit status.
struct PROGRAM_END {
  int STATUS;
};

// What one BACKEND_SHOW was handed: the screen and cursor on display.
struct MEMORY_VIEW {
  unsigned char SCREEN_CELLS[SCREEN_LENGTH];
  int COLUMN;
  int ROW;
  int KEY;  // the last key taken before this show, -1 before the first
};

// Everything back to a fresh start: console reset (display memory zero,
// cursor 1,1, no earlier line), no keys queued, logs and counters empty.
void MEMORY_RESET();

void MEMORY_KEYS(std::string_view text);  // each byte one key, in order
void MEMORY_KEY(int key);                 // one key of any value (extended, break)
int MEMORY_KEYS_LEFT();                   // scripted keys not yet taken
// When the script runs out, every further key is KEY_END.

// The cursor on view (column, row) at the start of every line read, in order.
const std::vector<std::pair<int, int>>& MEMORY_READ_POSITIONS();

int MEMORY_STARTS();     // BACKEND_START calls
int MEMORY_SHOWS();      // BACKEND_SHOW calls
bool MEMORY_SIGNALS_HELD();
const MEMORY_VIEW& MEMORY_SHOWN();  // the last show
// With recording on, every show is kept in order (off after MEMORY_RESET),
// so a whole run can be painted afterwards and its bytes counted.
void MEMORY_RECORD(bool on);
const std::vector<MEMORY_VIEW>& MEMORY_RECORDED();
// Key waits begun while the display lagged behind SCREEN or the cursor. The
// one place this backend looks at the console itself: that lag is what it
// is there to catch.
int MEMORY_STALE_WAITS();

// Reading display memory back (1-based column and row).
unsigned char MEMORY_CHAR(int column, int row);
unsigned char MEMORY_ATTR(int column, int row);
std::string MEMORY_ROW(int row);  // the 80 characters of a row
