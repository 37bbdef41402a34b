/*
 * Gives the answers their storage and the operations that fill and compare them. Each name list
 * expands once into variables and once into a table of their addresses, so both keep the same
 * order. All text goes in through the counted APPEND, which enforces the ANSWER_MAX limit.
 */
#include "answers.h"

#include <cstring>

#define DEFINE_TEXT_ANSWER(NAME) ANSWER NAME;
#define DEFINE_LETTER_ANSWER(NAME) unsigned char NAME;
#define ADDRESS_OF(NAME) &NAME,
TEXT_ANSWERS(DEFINE_TEXT_ANSWER)
LETTER_ANSWERS(DEFINE_LETTER_ANSWER)

static ANSWER* const TEXT_ANSWER_LIST[] = {TEXT_ANSWERS(ADDRESS_OF)};
static unsigned char* const LETTER_ANSWER_LIST[] = {LETTER_ANSWERS(ADDRESS_OF)};
const std::span<ANSWER* const> ALL_TEXT_ANSWERS = TEXT_ANSWER_LIST;
const std::span<unsigned char* const> ALL_LETTER_ANSWERS = LETTER_ANSWER_LIST;

TEXTFILE KEPYRAPP = {-1, 0, {}, nullptr, {}};

void ASSIGN(ANSWER& answer, const unsigned char* text, int length) {
  answer.LENGTH = 0;
  APPEND(answer, text, length);
}

void ASSIGN(ANSWER& answer, const char* text) {
  answer.LENGTH = 0;
  APPEND(answer, text);
}

void APPEND(ANSWER& answer, const unsigned char* text, int length) {
  int room = ANSWER_MAX - answer.LENGTH;
  // With LENGTH 250 and length 10, room is 5 and only the first 5 bytes are kept.
  int taken = length < room ? length : room;
  if (taken <= 0) return;
  // memmove allows text to overlap the answer's own bytes.
  std::memmove(answer.TEXT + answer.LENGTH, text, static_cast<size_t>(taken));
  answer.LENGTH = static_cast<unsigned char>(answer.LENGTH + taken);
}

void APPEND(ANSWER& answer, const char* text) {
  APPEND(answer, reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}

ANSWER LITERAL(const char* text) {
  ANSWER answer;
  ASSIGN(answer, text);
  return answer;
}

bool EQUALS(const ANSWER& answer, const char* text) {
  // Lengths are compared first, so memcmp stays within both texts.
  return std::strlen(text) == answer.LENGTH && std::memcmp(answer.TEXT, text, answer.LENGTH) == 0;
}
