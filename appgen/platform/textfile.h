// Text file output: one file at a time, created or truncated by name in the
// current directory, written through a 128-byte buffer. Every operation sets
// IORESULT: 0 on success, else the error number the run-time error report shows:
// the system's error code for a refused open, write or close, 101 for a full
// disk or a write the disk took only part of.
#pragma once

inline constexpr int TEXTFILE_BUFFER = 128;

struct TEXTFILE {
  int fd;
  int used;
  unsigned char buffer[TEXTFILE_BUFFER];
  const char* name;
};

extern int IORESULT;

void REWRITE(TEXTFILE& file, const char* name);
void WRITECHAR(TEXTFILE& file, unsigned char ch);
void WRITELINEEND(TEXTFILE& file);
void CLOSE(TEXTFILE& file);
