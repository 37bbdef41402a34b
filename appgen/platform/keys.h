// Turns the bytes a terminal sends into console keys (backend.h). Pure: the
// caller reads the bytes and keeps the clock; the only time that matters is
// whether ESC_TIMEOUT_MS passed after a lone Esc with no byte following.
#pragma once

inline constexpr int KEYS_PER_BYTE = 4;  // most keys one byte (or a timeout) can give
// Long enough for the rest of a key's sequence to come after its Esc over a
// remote link: a split key arrives about one round trip later (the second
// small packet waits for the first one's acknowledgement), and 200 ms covers
// the round trips of links across a continent or an ocean. Short enough that
// a lone Esc, which only wipes a line, still answers at once.
inline constexpr int ESC_TIMEOUT_MS = 200;

struct KEYDECODER {
  bool RAW437;     // bytes 80h-FFh are code page 437 themselves, not UTF-8
  int STATE;       // where in a sequence the decoder stands
  bool AFTER_CR;   // the last byte was CR, so a LF now ends no second line
  int NEED;        // UTF-8 continuation bytes still to come
  int LENGTH;      // UTF-8 sequence length
  char32_t CODE;   // UTF-8 character so far
  int PARAMS[2];   // first two numbers of an escape sequence
  int PARAM_COUNT;
};

void DECODE_START(KEYDECODER& decoder, bool raw437);
// Feeds one byte; the keys it completes go to keys[], their count returned.
int DECODE_BYTE(KEYDECODER& decoder, unsigned char byte, int keys[KEYS_PER_BYTE]);
// True while a lone Esc, or Esc [ or Esc O with nothing after it, waits: the
// caller waits at most ESC_TIMEOUT_MS for the next byte and calls
// DECODE_TIMEOUT when none came (or input ended): Esc, or Alt with [ or O.
bool DECODE_WANTS_TIMEOUT(const KEYDECODER& decoder);
int DECODE_TIMEOUT(KEYDECODER& decoder, int keys[KEYS_PER_BYTE]);
