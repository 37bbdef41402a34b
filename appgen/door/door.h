// appgen as a bulletin-board door: the host's drop file says who calls and
// how; the caller gets the program over that connection and the
// application goes to a folder of the caller's own.
#pragma once

struct DOOROPTIONS {
  const char* DROP_FILE;  // nullptr: not a door
  const char* DIRECTORY;  // the sysop's folder for applications
  bool TELNET, UTF8_OUT;
  int IDLE_SECONDS;
  const char* LOG_FILE;  // nullptr: standard error where it is the host's log
  bool ANSI;             // ANSI for the caller whatever the drop file says
};

// Everything before the console starts: the drop file read, the caller's
// folder entered, the terminal backend told how to reach the caller, the
// start logged. -1 to go on, else the status to end with, the reason
// already told in one line on standard error and in the log.
int DOOR_OPEN(const DOOROPTIONS& options, int usage_status);
