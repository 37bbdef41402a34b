// The browser backend: the console shown on a terminal in the page
// (xterm.js), painted and read through the same painter and key decoder as a
// real terminal. The page (page.js) owns the terminal; this side waits for
// its bytes without blocking the page, and when the program ends tells the
// page its status and stays parked rather than unwinding through the runtime.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>

#include "backend.h"
#include "console.h"
#include "door_link.h"
#include "keys.h"
#include "paint.h"

namespace {

PAINTMODE mode;
PAINTSHADOW shadow;
PAINTOUT out;
KEYDECODER decoder;

// Keys decoded but not yet taken.
constexpr int QUEUE_SIZE = 1024;
int queue[QUEUE_SIZE];
int queue_head, queue_count;

void push(const int* keys, int count) {
  for (int i = 0; i < count; ++i) {
    if (queue_count == QUEUE_SIZE) return;  // as a full keyboard buffer: the key is lost
    queue[(queue_head + queue_count++) % QUEUE_SIZE] = keys[i];
  }
}

int pop() {
  const int key = queue[queue_head];
  queue_head = (queue_head + 1) % QUEUE_SIZE;
  --queue_count;
  return key;
}

}  // namespace

// The page's side (page.js).
EM_JS(void, page_write, (const char* bytes, int length), {
  Module.page.write(HEAPU8.slice(bytes, bytes + length));
});

// Up to size bytes the user typed; waits for them, at most timeout_ms when
// that is not negative. 0: the time ran out.
EM_ASYNC_JS(int, page_read, (unsigned char* buffer, int size, int timeout_ms), {
  const bytes = await Module.page.read(size, timeout_ms);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

EM_ASYNC_JS(void, page_end, (int status), {
  Module.page.end(status);
  await new Promise(() => {});  // the program is over: nothing runs again
});

void BACKEND_START() {
  // The page's file system starts with a mask that leaves new files with no
  // permissions at all; the application file is made as a login session would.
  umask(022);
  mode.raw437 = false;
  mode.colours = COLOURS_TRUE;
  mode.erase_in_colour = true;
  mode.rows = SCREEN_DEPTH;
  mode.rest_attr = 0x07;
  PAINT_FORGET(shadow);
  DECODE_START(decoder, false);
}

void BACKEND_SHOW(const unsigned char* screen, int column, int row) {
  out.length = 0;
  PAINT(shadow, screen, column, row, mode, out);
  if (out.length > 0) page_write(out.bytes, out.length);
}

int BACKEND_KEY() {
  while (queue_count == 0) {
    unsigned char bytes[256];
    const int got = page_read(bytes, sizeof bytes, DECODE_WANTS_TIMEOUT(decoder) ? ESC_TIMEOUT_MS : -1);
    int keys[KEYS_PER_BYTE];
    if (got == 0) push(keys, DECODE_TIMEOUT(decoder, keys));
    for (int i = 0; i < got; ++i) push(keys, DECODE_BYTE(decoder, bytes[i], keys));
  }
  return pop();
}

// A door's caller comes over a terminal's connection; a page has no command
// line to name a drop file and no connection but its own terminal.
void BACKEND_DOOR(const DOORLINK&) {
  std::fputs("appgen: a door runs on a terminal, not in a page\n", stderr);
  BACKEND_EXIT(1);
}

// A page has no signals, and no terminal to hand back.
void BACKEND_READ_START() {}
void BACKEND_HOLD_SIGNALS() {}
void BACKEND_RELEASE_SIGNALS() {}

void BACKEND_EXIT(int status) {
  page_end(status);
  __builtin_unreachable();
}
