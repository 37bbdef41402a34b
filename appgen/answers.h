// The answer store: every answer the applicant gives lives in one of these
// globals until the application file is written.
#pragma once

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

// Answers with a label ("Handle: " ...) and the raw lines.
extern ANSWER HANDLE, NAME, VOICE, DATA, LOCATION, MODEM, YRSBBS, YRSCOMP;
extern ANSWER YRSANSI, ANSIGROUP, YRSVGA, VGAGROUP, YRSPROGRAM, LANG, LOADERGROUP;
extern ANSWER BBSREF1, BBSREF2, BBSREF3, BBSREF4, BBSREF5;
extern ANSWER SYSOP1, SYSOP2, SYSOP3, SYSOP4, SYSOP5;
extern ANSWER BBSNUM1, BBSNUM2, BBSNUM3, BBSNUM4, BBSNUM5;
extern ANSWER GROUPAFF;
extern ANSWER USER1, USER2, USER3, USER4, USER5, USER6, USER7, USER8, USER9, USER10;
extern ANSWER BBSNAME, BBSNUM, YRSUP, MEGS, SOFTWARE, NETS, USERS, LDUSERS, OWNCOUR;
extern ANSWER OTHER1, OTHER2, OTHER3, OTHER4;
extern ANSWER CHOICE;

// Single-character answers of the artist form, 0 until asked.
extern unsigned char ANSI, VGA, LOADER, GROUP1, GROUP2, GROUP3;

// The application file being written.
extern TEXTFILE KEPYRAPP;
