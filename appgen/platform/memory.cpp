// In-memory backend: a key queue filled by the test, a copy of what each
// show was handed (all of them when recording), and an exception for the
// program's end.
#include "memory.h"

#include <cstring>
#include <deque>

#include "backend.h"

namespace {

std::deque<int> keys;
std::vector<std::pair<int, int>> read_positions;
int starts = 0;
int shows = 0;
int stale_waits = 0;
bool signals_held = false;
MEMORY_VIEW shown;
bool recording = false;
std::vector<MEMORY_VIEW> recorded;
int last_key = -1;

// Byte offset of a cell in display memory, column and row both counted from 1. Each cell is two
// bytes, character then attribute: with 80 columns, column 3 of row 2 gives (80 + 2) * 2 = 164.
int cell(int column, int row) { return ((row - 1) * SCREEN_WIDTH + (column - 1)) * 2; }

}  // namespace

void MEMORY_RESET() {
  CONSOLE_RESET();
  keys.clear();
  read_positions.clear();
  starts = 0;
  shows = 0;
  stale_waits = 0;
  signals_held = false;
  shown = MEMORY_VIEW{};
  // The cleared view holds key 0, which could pass for a key taken; -1 cannot.
  shown.key = -1;
  recording = false;
  recorded.clear();
  last_key = -1;
}

void MEMORY_KEYS(std::string_view text) {
  // Through unsigned char, so that where char is signed a byte such as 82h queues as 130 and not
  // as -126.
  for (char ch : text) keys.push_back(static_cast<unsigned char>(ch));
}

void MEMORY_KEY(int key) { keys.push_back(key); }
int MEMORY_KEYS_LEFT() { return static_cast<int>(keys.size()); }

const std::vector<std::pair<int, int>>& MEMORY_READ_POSITIONS() { return read_positions; }
int MEMORY_STARTS() { return starts; }
int MEMORY_SHOWS() { return shows; }
bool MEMORY_SIGNALS_HELD() { return signals_held; }
const MEMORY_VIEW& MEMORY_SHOWN() { return shown; }
void MEMORY_RECORD(bool on) { recording = on; }
const std::vector<MEMORY_VIEW>& MEMORY_RECORDED() { return recorded; }
int MEMORY_STALE_WAITS() { return stale_waits; }

unsigned char MEMORY_CHAR(int column, int row) { return SCREEN[cell(column, row)]; }
unsigned char MEMORY_ATTR(int column, int row) { return SCREEN[cell(column, row) + 1]; }

std::string MEMORY_ROW(int row) {
  std::string text;
  for (int column = 1; column <= SCREEN_WIDTH; ++column) text += static_cast<char>(MEMORY_CHAR(column, row));
  return text;
}

void BACKEND_START() { ++starts; }

int BACKEND_KEY() {
  // Counted before the queue is looked at, so a wait that ends in KEY_END can be stale too.
  if (std::memcmp(shown.screen, SCREEN, sizeof shown.screen) != 0 || shown.column != WHEREX() ||
      shown.row != WHEREY())
    ++stale_waits;
  // last_key stays as it was, so shows after the script's end still carry the last scripted key.
  if (keys.empty()) return KEY_END;
  last_key = keys.front();
  keys.pop_front();
  return last_key;
}

void BACKEND_SHOW(const unsigned char* screen, int column, int row) {
  ++shows;
  std::memcpy(shown.screen, screen, sizeof shown.screen);
  shown.column = column;
  shown.row = row;
  shown.key = last_key;
  if (recording) recorded.push_back(shown);
}

// The cursor comes from the last show, not from WHEREX and WHEREY: a read begun before its prompt
// is shown logs the old position.
void BACKEND_READ_START() { read_positions.emplace_back(shown.column, shown.row); }
void BACKEND_HOLD_SIGNALS() { signals_held = true; }
void BACKEND_RELEASE_SIGNALS() { signals_held = false; }

void BACKEND_EXIT(int status) { throw PROGRAM_END{status}; }
