/*
 * Holds the storage behind the answers and the few operations on their length-counted text. The
 * C-string forms measure with strlen and pass on to the byte forms, and ASSIGN is an APPEND to an
 * emptied answer, so the length limit is enforced in one place.
 */
#include "answers.h"

#include <cstring>

ANSWER HANDLE, NAME, VOICE, DATA, LOCATION, MODEM, YRSBBS, YRSCOMP;
ANSWER YRSANSI, ANSIGROUP, YRSVGA, VGAGROUP, YRSPROGRAM, LANG, LOADERGROUP;
ANSWER BBSREF1, BBSREF2, BBSREF3, BBSREF4, BBSREF5;
ANSWER SYSOP1, SYSOP2, SYSOP3, SYSOP4, SYSOP5;
ANSWER BBSNUM1, BBSNUM2, BBSNUM3, BBSNUM4, BBSNUM5;
ANSWER GROUPAFF;
ANSWER USER1, USER2, USER3, USER4, USER5, USER6, USER7, USER8, USER9, USER10;
ANSWER BBSNAME, BBSNUM, YRSUP, MEGS, SOFTWARE, NETS, USERS, LDUSERS, OWNCOUR;
ANSWER OTHER1, OTHER2, OTHER3, OTHER4;
ANSWER CHOICE;

unsigned char ANSI, VGA, LOADER, GROUP1, GROUP2, GROUP3;

TEXTFILE KEPYRAPP = {-1, 0, {}, nullptr, {}};

void ASSIGN(ANSWER& answer, const unsigned char* text, int length) {
  // Only the count is reset; the old bytes stay, so text may even point into this answer, as
  // memmove copes with overlap.
  answer.LENGTH = 0;
  APPEND(answer, text, length);
}

void ASSIGN(ANSWER& answer, const char* text) {
  answer.LENGTH = 0;
  APPEND(answer, text);
}

void APPEND(ANSWER& answer, const unsigned char* text, int length) {
  int room = ANSWER_MAX - answer.LENGTH;
  // With LENGTH 250 and 10 bytes offered, room is 5 and five bytes are taken.
  int taken = length < room ? length : room;
  // A full answer or a length of zero or less changes nothing.
  if (taken <= 0) return;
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
  return std::strlen(text) == answer.LENGTH && std::memcmp(answer.TEXT, text, answer.LENGTH) == 0;
}
