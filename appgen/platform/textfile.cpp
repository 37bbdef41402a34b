#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int IORESULT = 0;

// The error number of a full disk, and of a write the disk took only part of.
static constexpr int DISK_FULL = 101;

// The run-time error number of each system error: the numbers Linux gives
// them, whatever the C library underneath numbers them (WebAssembly's differ).
struct ERROR_NAME {
  int ERROR_CODE;
  int NUMBER;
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
    if (entry.ERROR_CODE == error) return entry.NUMBER;
  return error;  // not one a file operation gives: as the system numbers it
}

// The first error of an operation is the one reported.
static void FAILED(int number) {
  if (IORESULT == 0) IORESULT = number;
}

// A failed file is given up: the new file goes, the earlier one stays.
static void ABANDON(TEXTFILE& file) {
  if (file.FD >= 0) close(file.FD);
  file.FD = -1;
  if (file.TEMPORARY[0] != '\0') unlink(file.TEMPORARY);
  file.TEMPORARY[0] = '\0';
}

// Hands the buffer to the system; what it refuses is lost with the buffer.
static void FLUSH(TEXTFILE& file) {
  const int used = file.USED;
  file.USED = 0;
  if (used == 0) return;
  ssize_t written;
  do {
    written = write(file.FD, file.BUFFER, static_cast<size_t>(used));
  } while (written < 0 && errno == EINTR);
  if (written < 0)
    FAILED(ERROR_NUMBER(errno));
  else if (written < used)
    FAILED(DISK_FULL);
}

// The file's descriptor never takes the place of standard input, output or
// error, even when one of them was closed at start.
static int ABOVE_STANDARD(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int error = errno;
  close(fd);
  errno = error;
  return moved;
}

static int OPEN(const char* name, int flags) {
  int fd;
  do {
    fd = open(name, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return ABOVE_STANDARD(fd);
}

// The new file, created exclusively beside the name: ".NAME.XXXXXX".
static int CREATE_TEMPORARY(TEXTFILE& file, mode_t mode) {
  const int length = std::snprintf(file.TEMPORARY, sizeof file.TEMPORARY, ".%s.XXXXXX", file.FILE_NAME);
  if (length < 0 || length >= TEXTFILE_NAME_MAX) {
    file.TEMPORARY[0] = '\0';
    errno = ENAMETOOLONG;
    return -1;
  }
  const int created = mkostemp(file.TEMPORARY, O_CLOEXEC);
  const int fd = ABOVE_STANDARD(created);
  if (fd < 0) {
    const int error = errno;
    if (created >= 0) unlink(file.TEMPORARY);
    file.TEMPORARY[0] = '\0';
    errno = error;
    return -1;
  }
  if (fchmod(fd, mode) != 0) {
    const int error = errno;
    close(fd);
    unlink(file.TEMPORARY);
    file.TEMPORARY[0] = '\0';
    errno = error;
    return -1;
  }
  return fd;
}

void REWRITE(TEXTFILE& file, const char* name) {
  IORESULT = 0;
  file.FILE_NAME = name;
  file.USED = 0;
  file.FD = -1;
  file.TEMPORARY[0] = '\0';

  // What stands at the name: only a regular file is looked into, and only
  // to learn whether it may be written and its permission bits.
  struct stat found {};
  bool earlier = false;  // a regular file the user may write
  if (lstat(name, &found) == 0) {
    if (S_ISDIR(found.st_mode)) {
      IORESULT = ERROR_NUMBER(EISDIR);
      return;
    }
    if (S_ISREG(found.st_mode)) {
      if (faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) {
        IORESULT = ERROR_NUMBER(errno);  // read-only: refused and kept
        return;
      }
      earlier = true;
    }
  }

  mode_t mode;
  if (earlier) {
    mode = found.st_mode & 0777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  file.FD = CREATE_TEMPORARY(file, mode);
  if (file.FD >= 0) return;
  const int refused = errno;
  // A directory that takes no new file: an earlier file is written in place.
  if (earlier && (refused == EACCES || refused == EPERM)) {
    // Opened without truncating first: only a regular file is written, even
    // if something else took the name meanwhile.
    file.FD = OPEN(name, O_WRONLY);
    if (file.FD >= 0) {
      struct stat opened {};
      const bool regular = fstat(file.FD, &opened) == 0 && S_ISREG(opened.st_mode);
      if (regular && ftruncate(file.FD, 0) == 0) {
        fcntl(file.FD, F_SETFL, fcntl(file.FD, F_GETFL) & ~O_NONBLOCK);
        return;
      }
      IORESULT = regular ? ERROR_NUMBER(errno) : refused;
      close(file.FD);
      file.FD = -1;
      return;
    }
  }
  IORESULT = ERROR_NUMBER(refused);
  file.FD = -1;
}

void WRITECHAR(TEXTFILE& file, unsigned char ch) {
  IORESULT = 0;
  if (file.FD < 0) {
    IORESULT = ERROR_NUMBER(EBADF);
    return;
  }
  file.BUFFER[file.USED++] = ch;
  if (file.USED == TEXTFILE_BUFFER) FLUSH(file);
  if (IORESULT != 0) ABANDON(file);
}

void WRITELINEEND(TEXTFILE& file) {
  WRITECHAR(file, 13);
  if (IORESULT == 0) WRITECHAR(file, 10);
}

void CLOSE(TEXTFILE& file) {
  IORESULT = 0;
  if (file.FD < 0) {
    IORESULT = ERROR_NUMBER(EBADF);
    return;
  }
  FLUSH(file);
  if (IORESULT == 0 && fsync(file.FD) != 0 && errno != EINVAL) FAILED(ERROR_NUMBER(errno));
  // The descriptor is gone after close() whatever it reports: an interrupted
  // close is not retried and not an error.
  if (close(file.FD) < 0 && errno != EINTR) FAILED(ERROR_NUMBER(errno));
  file.FD = -1;
  if (IORESULT == 0 && file.TEMPORARY[0] != '\0') {
    if (rename(file.TEMPORARY, file.FILE_NAME) != 0) {
      FAILED(ERROR_NUMBER(errno));
    } else {
      file.TEMPORARY[0] = '\0';
      // The rename itself on disk too.
      const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (directory >= 0) {
        fsync(directory);
        close(directory);
      }
    }
  }
  if (IORESULT != 0) ABANDON(file);
}
