// The lines a door leaves in its host's log: who started it, and how and why
// it ended with the application file it wrote if any; or what stopped it
// before it began. Each line goes out in one write, so nodes sharing a log
// do not mix their lines.
#pragma once

#include <sys/types.h>

inline constexpr int DOORLOG_FILES = 3;

struct DOORLOG {
  int FD;             // where the lines go, -1 nowhere
  char WHO[512];      // "node 1, user 42, alias Pixel"
  char FOLDER[1024];  // the caller's folder as the sysop names it, ending in '/'
  int FILE_COUNT;
  const char* FILES[DOORLOG_FILES];  // the names the program may write there
  struct {
    bool EXISTS;
    dev_t DEV;
    ino_t INO;
    long MTIME_SEC, MTIME_NSEC;
  } BEFORE[DOORLOG_FILES];
  int WROTE = -1;  // the file this process wrote, an index into FILES; -1 none
};

// Notes how the files in the working folder stand now, before this process
// writes one.
void DOORLOG_SNAPSHOT(DOORLOG& log);
// The file that changed since the snapshot is the one this process wrote.
void DOORLOG_WRITTEN(DOORLOG& log);
void DOORLOG_STARTED(const DOORLOG& log);
// status, or when signal is not 0 the signal that ends the program, and the
// reason (nullptr: none given); names the file this process wrote. Safe
// inside a signal handler.
void DOORLOG_ENDED(const DOORLOG& log, int status, int signal, const char* reason);
// A line of its own, as a fault found before the door starts.
void DOORLOG_SAY(int fd, const char* text);

// The line itself, for tests: "YYYY-MM-DD HH:MM:SS UTC appgen: " then the
// parts, then a line end, cut to fit size. Returns its length.
int DOORLOG_LINE(char* out, int size, long long unix_seconds, const char* const* parts, int count);
