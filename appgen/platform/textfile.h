// Text file output: one file at a time, by name in the current directory,
// written through a 128-byte buffer. A file of that name is replaced whole:
// the text goes to a new file beside it (".NAME." and six random letters,
// created with the file's mode and held under an exclusive lock), flushed to
// disk and renamed over the name only once complete, so the earlier file
// stays as it was until then, and whatever stands at the name (a link, a
// FIFO, a device) is replaced, never opened. A crash signal removes the new
// file before the crash goes on. Where the directory takes no new file but
// the earlier file is writable, the whole text is kept in memory, checked
// against the file-size limit and the free space, and only then written
// over the earlier file at once from its start, synced and cut to length.
// Every operation sets IORESULT: 0 on success, else the error number the
// run-time error report shows: the system's error code for a refused open,
// write or close, 101 for a full disk or a write the disk took only part of.
#pragma once

inline constexpr int TEXTFILE_BUFFER = 128;
inline constexpr int TEXTFILE_NAME_MAX = 256;
// A new file left behind (only SIGKILL or a power cut leaves one) that is
// older than this and that nobody holds locked is removed by a later run.
inline constexpr int TEXTFILE_STALE_SECONDS = 600;

struct TEXTFILE {
  int FD;
  int USED;
  unsigned char BUFFER[TEXTFILE_BUFFER];
  const char* FILE_NAME;
  char TEMPORARY[TEXTFILE_NAME_MAX];  // the new file's name until it is renamed, "" in place
  // In place: the whole new text, written out only by CLOSE.
  bool IN_PLACE = false;
  unsigned char* WHOLE = nullptr;
  int WHOLE_USED = 0, WHOLE_SIZE = 0;
};

extern int IORESULT;

void REWRITE(TEXTFILE& file, const char* name);
void WRITECHAR(TEXTFILE& file, unsigned char ch);
void WRITELINEEND(TEXTFILE& file);
void CLOSE(TEXTFILE& file);  // the new file complete on disk, then under its name
// Removes, in the current directory and without following links, the new
// files of that name's writing that were left behind: ".NAME.XXXXXX",
// regular, older than TEXTFILE_STALE_SECONDS and not locked by a writer.
void REMOVE_STALE_TEMPORARIES(const char* name);
