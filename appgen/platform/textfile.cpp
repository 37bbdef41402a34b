#include "textfile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int IORESULT = 0;

// The error number of a full disk, and of a write the disk took only part of.
static constexpr int DISK_FULL = 101;

static int ERROR_NUMBER(int error) {
  if (error == ENOSPC || error == EDQUOT) return DISK_FULL;
  return error;
}

// Hands the buffer to the system; what it refuses is lost with the buffer.
static void FLUSH(TEXTFILE& file) {
  int used = file.used;
  file.used = 0;
  if (used == 0) return;
  ssize_t written;
  do {
    written = write(file.fd, file.buffer, static_cast<size_t>(used));
  } while (written < 0 && errno == EINTR);
  if (written < 0)
    IORESULT = ERROR_NUMBER(errno);
  else if (written < used)
    IORESULT = DISK_FULL;
}

void REWRITE(TEXTFILE& file, const char* name) {
  IORESULT = 0;
  file.name = name;
  file.used = 0;
  int fd;
  do {
    fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  file.fd = fd;
  if (fd < 0) IORESULT = ERROR_NUMBER(errno);
}

void WRITECHAR(TEXTFILE& file, unsigned char ch) {
  IORESULT = 0;
  if (file.fd < 0) {
    IORESULT = EBADF;
    return;
  }
  file.buffer[file.used++] = ch;
  if (file.used == TEXTFILE_BUFFER) FLUSH(file);
}

void WRITELINEEND(TEXTFILE& file) {
  WRITECHAR(file, 13);
  if (IORESULT == 0) WRITECHAR(file, 10);
}

void CLOSE(TEXTFILE& file) {
  IORESULT = 0;
  if (file.fd < 0) {
    IORESULT = EBADF;
    return;
  }
  FLUSH(file);
  // The descriptor is gone after close() whatever it reports: an interrupted
  // close is not retried and not an error.
  if (close(file.fd) < 0 && errno != EINTR && IORESULT == 0) IORESULT = ERROR_NUMBER(errno);
  file.fd = -1;
}
