// The key decoder against any byte stream, with Esc timeouts at chosen
// places: only keys the console knows come out, a break only for Ctrl-C,
// never more than KEYS_PER_BYTE at once, and a cursor key sent afterwards
// always comes out whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "backend.h"
#include "keys.h"

static void check(bool holds) {
  if (!holds) std::abort();
}

static void check_keys(const int* keys, int count, unsigned char byte, bool timeout) {
  check(count >= 0 && count <= KEYS_PER_BYTE);
  for (int i = 0; i < count; ++i) {
    const int key = keys[i];
    check((key >= 0 && key <= 255) || (key >= KEY_EXTENDED && key < KEY_EXTENDED + 256) || key == KEY_BREAK);
    check(key != KEY_BREAK || (!timeout && byte == 3));
    check(key != 3);  // Ctrl-C is the break, never a character
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  KEYDECODER decoder;
  DECODE_START(decoder, input.ConsumeBool());
  int keys[KEYS_PER_BYTE];
  while (input.remaining_bytes() > 0) {
    // A byte of 0 to 7 before a waiting Esc stands for a pause.
    const unsigned char byte = input.ConsumeIntegral<unsigned char>();
    if (DECODE_WANTS_TIMEOUT(decoder) && byte < 8) {
      check_keys(keys, DECODE_TIMEOUT(decoder, keys), 0, true);
      check(!DECODE_WANTS_TIMEOUT(decoder));
      continue;
    }
    check_keys(keys, DECODE_BYTE(decoder, byte, keys), byte, false);
  }
  int last = -1, before_last = -1;
  static const unsigned char CURSOR_UP_THEN_Q[] = {0x1b, '[', 'A', 'q'};
  for (unsigned char byte : CURSOR_UP_THEN_Q) {
    const int count = DECODE_BYTE(decoder, byte, keys);
    for (int i = 0; i < count; ++i) {
      before_last = last;
      last = keys[i];
    }
  }
  check(before_last == KEY_EXTENDED + 72 && last == 'q');
  check(!DECODE_WANTS_TIMEOUT(decoder));
  return 0;
}
