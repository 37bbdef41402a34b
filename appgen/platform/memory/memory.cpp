// The in-memory device, for tests and benches: a key queue filled by the
// test, a copy of what each show was handed (all of them when recording),
// and an exception for the program's end.
#include "memory.h"

#include <cstring>
#include <deque>

#include "backend.h"

namespace {

// Shared by all the functions below and kept between runs in one process; MEMORY_RESET must come
// before a run's keys are queued, as it empties the queue.
std::deque<int> KEYS;
std::vector<std::pair<int, int>> READ_POSITIONS;
int STARTS = 0;
int SHOW_COUNT = 0;
int STALE_WAITS = 0;
bool SIGNALS_HELD = false;
MEMORY_VIEW SHOWN;
bool RECORDING = false;
std::vector<MEMORY_VIEW> RECORDED;
int LAST_KEY = -1;

int CELL_AT(int column, int row) { return ((row - 1) * SCREEN_WIDTH + (column - 1)) * 2; }

}  // namespace

void MEMORY_RESET() {
  CONSOLE_RESET();
  KEYS.clear();
  READ_POSITIONS.clear();
  STARTS = 0;
  SHOW_COUNT = 0;
  STALE_WAITS = 0;
  SIGNALS_HELD = false;
  // Leaves COLUMN and ROW at 0, which no 1-based cursor matches, so a key wait before the first
  // show counts as stale.
  SHOWN = MEMORY_VIEW{};
  SHOWN.KEY = -1;
  RECORDING = false;
  RECORDED.clear();
  LAST_KEY = -1;
}

void MEMORY_KEYS(std::string_view text) {
  for (char ch : text) KEYS.push_back(static_cast<unsigned char>(ch));
}

void MEMORY_KEY(int key) { KEYS.push_back(key); }
int MEMORY_KEYS_LEFT() { return static_cast<int>(KEYS.size()); }

const std::vector<std::pair<int, int>>& MEMORY_READ_POSITIONS() { return READ_POSITIONS; }
int MEMORY_STARTS() { return STARTS; }
int MEMORY_SHOWS() { return SHOW_COUNT; }
bool MEMORY_SIGNALS_HELD() { return SIGNALS_HELD; }
// A reference to the live view: the next show or reset changes what it reads, so copy it to
// compare two shows.
const MEMORY_VIEW& MEMORY_SHOWN() { return SHOWN; }
void MEMORY_RECORD(bool on) { RECORDING = on; }
const std::vector<MEMORY_VIEW>& MEMORY_RECORDED() { return RECORDED; }
int MEMORY_STALE_WAITS() { return STALE_WAITS; }

unsigned char MEMORY_CHAR(int column, int row) { return SCREEN[CELL_AT(column, row)]; }
unsigned char MEMORY_ATTR(int column, int row) { return SCREEN[CELL_AT(column, row) + 1]; }

std::string MEMORY_ROW(int row) {
  std::string text;
  for (int column = 1; column <= SCREEN_WIDTH; ++column) text += static_cast<char>(MEMORY_CHAR(column, row));
  return text;
}

void BACKEND_START() { ++STARTS; }

int BACKEND_KEY() {
  // Either a differing cell byte or a moved cursor makes the wait stale, and one wait adds at most
  // 1 however much differs.
  if (std::memcmp(SHOWN.SCREEN_CELLS, SCREEN, sizeof SHOWN.SCREEN_CELLS) != 0 || SHOWN.COLUMN != WHEREX() ||
      SHOWN.ROW != WHEREY())
    ++STALE_WAITS;
  if (KEYS.empty()) return KEY_END;
  LAST_KEY = KEYS.front();
  KEYS.pop_front();
  return LAST_KEY;
}

void BACKEND_SHOW(const unsigned char* screen, int column, int row) {
  ++SHOW_COUNT;
  std::memcpy(SHOWN.SCREEN_CELLS, screen, sizeof SHOWN.SCREEN_CELLS);
  SHOWN.COLUMN = column;
  SHOWN.ROW = row;
  // With keys 'A' and 'B' queued, shows made after the first take and before the second carry 65.
  SHOWN.KEY = LAST_KEY;
  // Stored last, once the view is complete; the vector gets its own copy, so later shows leave it
  // alone.
  if (RECORDING) RECORDED.push_back(SHOWN);
}

void BACKEND_READ_START() { READ_POSITIONS.emplace_back(SHOWN.COLUMN, SHOWN.ROW); }
void BACKEND_HOLD_SIGNALS() { SIGNALS_HELD = true; }
void BACKEND_RELEASE_SIGNALS() { SIGNALS_HELD = false; }

// Unwinds to the test's catch instead of ending the process; the state above stays readable until
// the next MEMORY_RESET.
void BACKEND_EXIT(int status) { throw PROGRAM_END{status}; }
