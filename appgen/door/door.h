// appgen as a bulletin-board door: the host's drop file says who calls and
// how; the caller gets the program over that connection and the
// application goes to a folder of the caller's own.
#pragma once

struct DOOROPTIONS {
  const char* drop_file;  // nullptr: not a door
  const char* dir;        // the sysop's folder for applications
  bool telnet, utf8;
  int idle_seconds;
  const char* log_file;  // nullptr: standard error where it is the host's log
};

// Everything before the console starts: the drop file read, the caller's
// folder entered, the terminal backend told how to reach the caller, the
// start logged. -1 to go on, else the status to end with, the reason
// already told in one line on standard error.
int DOOR_OPEN(const DOOROPTIONS& options, int usage_status);
