// The two lines a door leaves in its host's log: who started it, and how it
// ended with the application file written if any. Each line goes out in
// one write, so nodes sharing a log do not mix their lines.
#pragma once

#include <sys/types.h>

inline constexpr int DOORLOG_FILES = 3;

struct DOORLOG {
  int FD;             // where the lines go, -1 nowhere
  char WHO[224];      // "node 1, user 42, alias Pixel"
  char FOLDER[1024];  // the caller's folder as the sysop names it, ending in '/'
  int FILE_COUNT;
  const char* FILES[DOORLOG_FILES];  // the names the program may write there
  struct {
    bool EXISTS;
    dev_t DEV;
    ino_t INO;
    long MTIME_SEC, MTIME_NSEC;
  } BEFORE[DOORLOG_FILES];
};

// Notes how the files in the working folder stand now.
void DOORLOG_SNAPSHOT(DOORLOG& log);
void DOORLOG_STARTED(const DOORLOG& log);
// status, or when signal is not 0 the signal that ends the program; names
// the file that changed since the snapshot. Safe inside a signal handler.
void DOORLOG_ENDED(const DOORLOG& log, int status, int signal);

// The line itself, for tests: "YYYY-MM-DD HH:MM:SS appgen: " then the
// parts, then a line end, cut to fit size. Returns its length.
int DOORLOG_LINE(char* out, int size, long long unix_seconds, const char* const* parts, int count);
