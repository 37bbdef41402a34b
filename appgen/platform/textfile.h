// Text file output: one file at a time, by name in the current directory,
// written through a 128-byte buffer. A file of that name is replaced whole:
// the text goes to a new file beside it, flushed to disk and renamed over
// the name only once complete, so the earlier file stays as it was until
// then, and whatever stands at the name (a link, a FIFO, a device) is
// replaced, never opened. Where the directory takes no new file but the
// earlier file is writable, that file is written in place.
// Every operation sets IORESULT: 0 on success, else the error number the
// run-time error report shows: the system's error code for a refused open,
// write or close, 101 for a full disk or a write the disk took only part of.
#pragma once

inline constexpr int TEXTFILE_BUFFER = 128;
inline constexpr int TEXTFILE_NAME_MAX = 256;

struct TEXTFILE {
  int FD;
  int USED;
  unsigned char BUFFER[TEXTFILE_BUFFER];
  const char* FILE_NAME;
  char TEMPORARY[TEXTFILE_NAME_MAX];  // the new file's name until it is renamed, "" in place
};

extern int IORESULT;

void REWRITE(TEXTFILE& file, const char* name);
void WRITECHAR(TEXTFILE& file, unsigned char ch);
void WRITELINEEND(TEXTFILE& file);
void CLOSE(TEXTFILE& file);  // the new file complete on disk, then under its name
