// The browser device, this folder: the console shown on a terminal in the
// page (xterm.js), painted and read through the same painter and key decoder
// as a real terminal; the page itself (index.html, page.js, layout.js,
// waiting.js) and its VGA font (font/). The page owns the terminal; this
// side waits for its bytes without blocking the page, and when the program
// ends tells the page its status and stays parked rather than unwinding
// through the runtime.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>

#include "backend.h"
#include "console.h"
#include "door_link.h"
#include "keys.h"
#include "paint.h"

namespace {

PAINTMODE MODE;
PAINTSHADOW SHADOW;
PAINTOUT PAINT_OUT;
KEYDECODER DECODER;
bool LINE_READ;  // from the start of a console line to its Enter

// Keys decoded but not yet taken.
constexpr int QUEUE_SIZE = 1024;
int QUEUE[QUEUE_SIZE];
int QUEUE_HEAD, QUEUE_COUNT;

void PUSH(const int* keys, int count) {
  for (int i = 0; i < count; ++i) {
    if (QUEUE_COUNT == QUEUE_SIZE) return;  // as a full keyboard buffer: the key is lost
    QUEUE[(QUEUE_HEAD + QUEUE_COUNT++) % QUEUE_SIZE] = keys[i];
  }
}

int POP() {
  const int key = QUEUE[QUEUE_HEAD];
  QUEUE_HEAD = (QUEUE_HEAD + 1) % QUEUE_SIZE;
  --QUEUE_COUNT;
  return key;
}

}  // namespace

// The page's side (page.js).
EM_JS(void, page_write, (const char* bytes, int length), {
  Module.page.write(HEAPU8.slice(bytes, bytes + length));
});

// Up to size bytes the user typed; waits for them, at most timeout_ms when
// that is not negative. 0: the time ran out. line: a console line is being
// read (else one key is awaited), for the page's hint.
EM_ASYNC_JS(int, page_read, (unsigned char* buffer, int size, int timeout_ms, bool line), {
  const bytes = await Module.page.read(size, timeout_ms, line);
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
  MODE.RAW437 = false;
  MODE.COLOURS = COLOURS_TRUE;
  MODE.ERASE_IN_COLOUR = true;
  MODE.ROWS = SCREEN_DEPTH;
  MODE.REST_ATTR = 0x07;
  PAINT_FORGET(SHADOW);
  DECODE_START(DECODER, false);
}

void BACKEND_SHOW(const unsigned char* screen, int column, int row) {
  PAINT_OUT.LENGTH = 0;
  PAINT(SHADOW, screen, column, row, MODE, PAINT_OUT);
  if (PAINT_OUT.LENGTH > 0) page_write(PAINT_OUT.BYTES, PAINT_OUT.LENGTH);
}

int BACKEND_KEY() {
  while (QUEUE_COUNT == 0) {
    unsigned char bytes[256];
    const int got = page_read(bytes, sizeof bytes, DECODE_WANTS_TIMEOUT(DECODER) ? ESC_TIMEOUT_MS : -1, LINE_READ);
    int keys[KEYS_PER_BYTE];
    if (got == 0) PUSH(keys, DECODE_TIMEOUT(DECODER, keys));
    for (int i = 0; i < got; ++i) PUSH(keys, DECODE_BYTE(DECODER, bytes[i], keys));
  }
  const int key = POP();
  if (key == '\r') LINE_READ = false;  // Enter ends a line; the next wait may be for one key
  return key;
}

// A door's caller comes over a terminal's connection; a page has no command
// line to name a drop file and no connection but its own terminal.
void BACKEND_DOOR(const DOORLINK&) {
  std::fputs("appgen: a door runs on a terminal, not in a page\n", stderr);
  BACKEND_EXIT(1);
}

void BACKEND_READ_START() { LINE_READ = true; }

// A page has no signals, and no terminal to hand back.
void BACKEND_HOLD_SIGNALS() {}
void BACKEND_RELEASE_SIGNALS() {}

void BACKEND_EXIT(int status) {
  page_end(status);
  __builtin_unreachable();
}
