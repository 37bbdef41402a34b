// How a door reaches its caller: handed to the terminal backend before the
// console starts. Without it the backend is a local terminal's.
#pragma once

#include "doorlog.h"

struct DOORLINK {
  int fd;             // the caller's connection, read and written; -1: standard input and output
  bool telnet;        // the connection is a raw telnet stream
  bool utf8;          // UTF-8 out instead of code page 437
  int idle_seconds;   // a caller silent this long is let go; 0 never
  long seconds_left;  // the caller's time on the board; -1 unlimited
  DOORLOG log;
};

void BACKEND_DOOR(const DOORLINK& link);
