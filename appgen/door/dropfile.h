// The drop file a bulletin-board host writes for a door: DOOR32.SYS,
// DOOR.SYS (52 lines or the short 31) or DORINFOn.DEF, told apart by name.
#pragma once

#include <cstddef>

inline constexpr int DROP_TEXT = 64;  // longest name kept, terminator included

enum DROPKIND { DROP_DOOR32, DROP_DOORSYS, DROP_DORINFO };

struct DROPFILE {
  DROPKIND KIND;
  int COMM_TYPE;  // 0 local, 1 serial, 2 telnet (DOOR32.SYS only; else 0)
  int HANDLE_FD;  // the connection's descriptor, -1 none
  bool HAS_RECORD;
  char RECORD_NUMBER[DROP_TEXT];  // the user record number, all digits, no leading zeros
  char ALIAS[DROP_TEXT];
  char REAL_NAME[DROP_TEXT];
  char FIRST_NAME[DROP_TEXT], LAST_NAME[DROP_TEXT];  // DORINFOn.DEF's two names
  long SECONDS_LEFT;
  bool ANSI_TERMINAL;  // the caller's terminal takes ANSI
  int NODE;
};

// What went wrong and where: line 0 when the file as a whole.
struct DROPERROR {
  int LINE_NUMBER;
  char REASON[96];
};

// The kind a file name says, -1 when it names no drop file.
int DROP_KIND(const char* path);

// Parses the text of a drop file named path.
bool DROP_PARSE(const char* path, const char* text, size_t length, DROPFILE& drop, DROPERROR& error);

// Reads and parses it.
bool DROP_READ(const char* path, DROPFILE& drop, DROPERROR& error);
