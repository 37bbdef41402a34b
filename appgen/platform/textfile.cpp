#include "textfile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int IORESULT = 0;

// The error number of a full disk, and of a write the disk took only part of.
static constexpr int DISK_FULL = 101;

// The run-time error number of each system error: the numbers Linux gives
// them, whatever the C library underneath numbers them (WebAssembly's differ).
struct ERROR_NAME {
  int error;
  int number;
};
static constexpr ERROR_NAME ERROR_NUMBERS[] = {
    {EPERM, 1},    {ENOENT, 2},   {EINTR, 4},    {EIO, 5},         {ENXIO, 6},
    {EBADF, 9},    {EAGAIN, 11},  {ENOMEM, 12},  {EACCES, 13},     {EFAULT, 14},
    {EBUSY, 16},   {EEXIST, 17},  {EXDEV, 18},   {ENODEV, 19},     {ENOTDIR, 20},
    {EISDIR, 21},  {EINVAL, 22},  {ENFILE, 23},  {EMFILE, 24},     {ETXTBSY, 26},
    {EFBIG, 27},   {ENOSPC, DISK_FULL},          {ESPIPE, 29},     {EROFS, 30},
    {EMLINK, 31},  {EPIPE, 32},   {ENAMETOOLONG, 36},              {ELOOP, 40},
    {EOVERFLOW, 75},              {EDQUOT, DISK_FULL},             {ESTALE, 116},
};

static int ERROR_NUMBER(int error) {
  for (const ERROR_NAME& entry : ERROR_NUMBERS)
    if (entry.error == error) return entry.number;
  return error;  // not one a file operation gives: as the system numbers it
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
    IORESULT = ERROR_NUMBER(EBADF);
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
    IORESULT = ERROR_NUMBER(EBADF);
    return;
  }
  FLUSH(file);
  // The descriptor is gone after close() whatever it reports: an interrupted
  // close is not retried and not an error.
  if (close(file.fd) < 0 && errno != EINTR && IORESULT == 0) IORESULT = ERROR_NUMBER(errno);
  file.fd = -1;
}
