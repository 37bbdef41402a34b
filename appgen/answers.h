// The answer store: every answer the applicant gives lives in one of these
// globals until the application file is written.
#pragma once

#include <span>

#include "textfile.h"

inline constexpr int ANSWER_MAX = 255;

// Length-counted text of code page 437 bytes; anything past 255 is dropped.
struct ANSWER {
  unsigned char LENGTH;
  unsigned char TEXT[ANSWER_MAX];
};

void ASSIGN(ANSWER& answer, const unsigned char* text, int length);
void ASSIGN(ANSWER& answer, const char* text);
void APPEND(ANSWER& answer, const unsigned char* text, int length);
void APPEND(ANSWER& answer, const char* text);
ANSWER LITERAL(const char* text);
bool EQUALS(const ANSWER& answer, const char* text);

// Every answer, each named once here: the store below, the list of them all
// and whatever walks that list (a fresh start's reset) come from these two.
// Text answers, with a label ("Handle: " ...) or raw lines:
#define TEXT_ANSWERS(X)                                                                              \
  X(HANDLE) X(NAME) X(VOICE) X(DATA) X(LOCATION) X(MODEM) X(YRSBBS) X(YRSCOMP)                        \
  X(YRSANSI) X(ANSIGROUP) X(YRSVGA) X(VGAGROUP) X(YRSPROGRAM) X(LANG) X(LOADERGROUP)                  \
  X(BBSREF1) X(BBSREF2) X(BBSREF3) X(BBSREF4) X(BBSREF5)                                              \
  X(SYSOP1) X(SYSOP2) X(SYSOP3) X(SYSOP4) X(SYSOP5)                                                   \
  X(BBSNUM1) X(BBSNUM2) X(BBSNUM3) X(BBSNUM4) X(BBSNUM5)                                              \
  X(GROUPAFF)                                                                                         \
  X(USER1) X(USER2) X(USER3) X(USER4) X(USER5) X(USER6) X(USER7) X(USER8) X(USER9) X(USER10)          \
  X(BBSNAME) X(BBSNUM) X(YRSUP) X(MEGS) X(SOFTWARE) X(NETS) X(USERS) X(LDUSERS) X(OWNCOUR)            \
  X(OTHER1) X(OTHER2) X(OTHER3) X(OTHER4)                                                             \
  X(CHOICE)
// Single-character answers of the artist form, 0 until asked:
#define LETTER_ANSWERS(X) X(ANSI) X(VGA) X(LOADER) X(GROUP1) X(GROUP2) X(GROUP3)

#define DECLARE_TEXT_ANSWER(NAME) extern ANSWER NAME;
#define DECLARE_LETTER_ANSWER(NAME) extern unsigned char NAME;
TEXT_ANSWERS(DECLARE_TEXT_ANSWER)
LETTER_ANSWERS(DECLARE_LETTER_ANSWER)
#undef DECLARE_TEXT_ANSWER
#undef DECLARE_LETTER_ANSWER

// All of them, in the lists' order.
extern const std::span<ANSWER* const> ALL_TEXT_ANSWERS;
extern const std::span<unsigned char* const> ALL_LETTER_ANSWERS;

// The application file being written.
extern TEXTFILE KEPYRAPP;
