/*
 * Replaces the terminal with a script: keys come from a queue, and each show appends a copy of the
 * display memory and cursor to the frames.
 */
#include "record_backend.h"

#include <cstring>
#include <deque>

#include "backend.h"

static std::deque<int> keys;
static std::vector<RECORDED_FRAME> frames;
static int last_key = -1;

void RECORD_KEYS(std::string_view text) {
  // The cast keeps high bytes positive: 82h becomes key 130, where a signed char would give -126.
  for (char ch : text) keys.push_back(static_cast<unsigned char>(ch));
}
void RECORD_KEY(int key) { keys.push_back(key); }
const std::vector<RECORDED_FRAME>& RECORDED_FRAMES() { return frames; }

void BACKEND_START() {}

int BACKEND_KEY() {
  // An exhausted script leaves last_key as it was.
  if (keys.empty()) return KEY_END;
  last_key = keys.front();
  keys.pop_front();
  return last_key;
}

void BACKEND_SHOW() {
  RECORDED_FRAME frame;
  std::memcpy(frame.screen, SCREEN, SCREEN_LENGTH);
  frame.column = WHEREX();
  frame.row = WHEREY();
  frame.key = last_key;
  frames.push_back(frame);
}

void BACKEND_READ_START() {}
void BACKEND_HOLD_SIGNALS() {}
void BACKEND_RELEASE_SIGNALS() {}
void BACKEND_EXIT(int status) { throw RECORDED_END{status}; }
