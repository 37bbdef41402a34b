// The console line input against any keys from any cursor position, held
// against a small model of the line: what a read returns is what the keys
// typed, rubbed out and recalled, never over 126 characters, never a control
// character; the cursor never leaves the screen and the echo only ever uses
// the text attribute.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "console.h"
#include "memory.h"

static void check(bool holds) {
  if (!holds) std::abort();
}

// The line as the keys make it: the text, and the earlier text still held
// past its end for Ctrl-D and Ctrl-F.
struct MODEL {
  unsigned char text[CONSOLE_LINE_MAX];
  int length;
  int recall;
};

static void model_key(MODEL& m, int key) {
  if (key >= ' ' && key <= 0xFF) {
    if (m.length == CONSOLE_LINE_MAX) return;
    m.text[m.length++] = static_cast<unsigned char>(key);
    if (m.length > m.recall) m.recall = m.length;
  } else if (key == 8 || key == 19) {
    if (m.length > 0) --m.length;
  } else if (key == 27 || key == 1) {
    m.length = 0;
  } else if (key == 4) {
    if (m.length < m.recall) ++m.length;
  } else if (key == 6) {
    m.length = m.recall;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  MEMORY_RESET();
  std::memset(SCREEN, 0x55, sizeof SCREEN);  // anything but the text attribute
  GOTOXY(input.ConsumeIntegralInRange(1, SCREEN_WIDTH), input.ConsumeIntegralInRange(1, SCREEN_DEPTH));
  // Keys in lines: 0xFF then a byte is an extended key, everything else the key of that code.
  std::vector<std::vector<int>> lines(1);
  while (input.remaining_bytes() > 0) {
    int key = input.ConsumeIntegral<unsigned char>();
    if (key == 0xFF && input.remaining_bytes() > 0) key = KEY_EXTENDED + input.ConsumeIntegral<unsigned char>();
    MEMORY_KEY(key);
    lines.back().push_back(key);
    if (key == 13) lines.emplace_back();
  }
  MODEL model{};
  unsigned char line[CONSOLE_LINE_MAX];
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    int length = -1;
    try {
      length = READLN(line);
    } catch (const PROGRAM_END&) {
      std::abort();  // a whole line was queued: the read must return
    }
    model.length = 0;
    for (int key : lines[i]) model_key(model, key);
    model.recall = model.length;  // the line end stands right after the line
    check(length == model.length);
    for (int c = 0; c < length; ++c) check(line[c] >= 32);
    // Bytes the model keeps past the line's end are not compared: the read
    // only promises them to the next line's Ctrl-D and Ctrl-F.
    check(std::memcmp(line, model.text, static_cast<size_t>(length)) == 0);
    check(WHEREX() == 1 && WHEREY() >= 1 && WHEREY() <= SCREEN_DEPTH);
  }
  // The rest of the keys and then the end of input: a break, status 255.
  bool ended = false;
  try {
    READLN(line);
  } catch (const PROGRAM_END& end) {
    ended = end.STATUS == 255;
  }
  check(ended);
  for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell)
    check(SCREEN[cell * 2 + 1] == 0x55 || SCREEN[cell * 2 + 1] == TEXTATTR);
  check(WHEREX() >= 1 && WHEREX() <= SCREEN_WIDTH && WHEREY() >= 1 && WHEREY() <= SCREEN_DEPTH);
  return 0;
}
