// How a door reaches its caller: handed to the terminal backend before the
// console starts. Without it the backend is a local terminal's.
#pragma once

#include "doorlog.h"

struct DOORLINK {
  int FD;             // the caller's connection, read and written; -1: standard input and output
  bool TELNET;        // the connection is a raw telnet stream
  bool UTF8_OUT;      // UTF-8 out instead of code page 437
  int IDLE_SECONDS;   // a caller silent this long is let go; 0 never
  long SECONDS_LEFT;  // the caller's time on the board; -1 unlimited
  long WARN_SECONDS;  // how long before that time is up the caller is warned
  DOORLOG LOG;
};

void BACKEND_DOOR(const DOORLINK& link);
