#include "textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "crash_signals.h"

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

// The new file being written, for the crash handler: set and cleared with
// the crash signals held, so a crash sees either no file or a whole name.
static const char* volatile WRITING_TEMPORARY = nullptr;
static struct sigaction CRASH_BEFORE[NSIG];

// A crash removes the new file, then the handler found before takes over: a
// fault of the program happens again once this returns, a crash signal sent
// by someone is sent again.
static void ON_CRASH(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const char* temporary = WRITING_TEMPORARY;
  if (temporary && temporary[0] != '\0') unlink(temporary);
  WRITING_TEMPORARY = nullptr;
  sigaction(sig, &CRASH_BEFORE[sig], nullptr);
  errno = saved_errno;
  if (info->si_code <= 0) raise(sig);
}

static void CATCH_CRASHES() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int sig : CRASH_SIGNALS) {
    struct sigaction action {};
    action.sa_sigaction = ON_CRASH;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(sig, &action, &CRASH_BEFORE[sig]);
  }
}

static sigset_t HOLD_CRASHES() {
  sigset_t set, before;
  sigemptyset(&set);
  for (int sig : CRASH_SIGNALS) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &before);
  return before;
}

static void RELEASE_CRASHES(const sigset_t& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

// A failed file is given up: the new file goes, the earlier one stays.
static void ABANDON(TEXTFILE& file) {
  if (file.FD >= 0) close(file.FD);
  file.FD = -1;
  const sigset_t before = HOLD_CRASHES();
  if (file.TEMPORARY[0] != '\0') unlink(file.TEMPORARY);
  file.TEMPORARY[0] = '\0';
  WRITING_TEMPORARY = nullptr;
  RELEASE_CRASHES(before);
  std::free(file.WHOLE);
  file.WHOLE = nullptr;
  file.WHOLE_USED = file.WHOLE_SIZE = 0;
  file.IN_PLACE = false;
}

// In place nothing is written before CLOSE: the text must fit under the
// file-size limit and, beyond the blocks the earlier file holds, into the
// free space, or the earlier file is never touched.
static void CHECK_ROOM(TEXTFILE& file, long long length) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<unsigned long long>(length) > limit.rlim_cur) {
    FAILED(ERROR_NUMBER(EFBIG));
    return;
  }
  struct stat held {};
  struct statvfs disk {};
  if (fstat(file.FD, &held) != 0 || fstatvfs(file.FD, &disk) != 0 || disk.f_blocks == 0) return;
  const long long unit = disk.f_frsize ? static_cast<long long>(disk.f_frsize) : 512;
  const long long needed = (length + unit - 1) / unit * unit - static_cast<long long>(held.st_blocks) * 512;
  const long long free_blocks = static_cast<long long>(geteuid() == 0 ? disk.f_bfree : disk.f_bavail);
  if (needed > 0 && needed > free_blocks * unit) FAILED(DISK_FULL);
}

// Keeps the buffer for the write in place.
static void KEEP(TEXTFILE& file, const unsigned char* bytes, int length) {
  if (file.WHOLE_USED + length > file.WHOLE_SIZE) {
    const int size = file.WHOLE_SIZE ? file.WHOLE_SIZE * 2 : 4096;
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(file.WHOLE, static_cast<size_t>(size)));
    if (!grown) {
      FAILED(ERROR_NUMBER(ENOMEM));
      return;
    }
    file.WHOLE = grown;
    file.WHOLE_SIZE = size;
  }
  std::memcpy(file.WHOLE + file.WHOLE_USED, bytes, static_cast<size_t>(length));
  file.WHOLE_USED += length;
  CHECK_ROOM(file, file.WHOLE_USED);
}

// All of it from offset 0, going on after a short write.
static bool WRITE_AT_START(int fd, const unsigned char* bytes, int length) {
  int done = 0;
  while (done < length) {
    const ssize_t written = pwrite(fd, bytes + done, static_cast<size_t>(length - done), done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      FAILED(ERROR_NUMBER(errno));
      return false;
    }
    if (written == 0) {
      FAILED(DISK_FULL);
      return false;
    }
    done += static_cast<int>(written);
  }
  return true;
}

// Hands the buffer to the system; what it refuses is lost with the buffer.
static void FLUSH(TEXTFILE& file) {
  const int used = file.USED;
  file.USED = 0;
  if (used == 0) return;
  if (file.IN_PLACE) {
    KEEP(file, file.BUFFER, used);
    return;
  }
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

static int OPEN(const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(name, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  return ABOVE_STANDARD(fd);
}

static constexpr int RANDOM_LETTERS = 6;

// ".NAME." and six letters or digits.
static bool TEMPORARY_NAME(char* out, const char* name) {
  static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[RANDOM_LETTERS];
  if (getentropy(random, sizeof random) != 0) {
    // No entropy to be had: the clock and the process still make a name
    // that O_EXCL and the retries keep free.
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^ static_cast<unsigned long long>(getpid()) << 32;
    for (unsigned char& byte : random) {
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
      byte = static_cast<unsigned char>(mix >> 56);
    }
  }
  char letters[RANDOM_LETTERS + 1];
  for (int i = 0; i < RANDOM_LETTERS; ++i) letters[i] = LETTERS[random[i] % (sizeof LETTERS - 1)];
  letters[RANDOM_LETTERS] = '\0';
  const int length = std::snprintf(out, TEXTFILE_NAME_MAX, ".%s.%s", name, letters);
  return length > 0 && length < TEXTFILE_NAME_MAX;
}

// The new file, created exclusively beside the name with the wanted mode
// (the umask aside): only where that gave other bits is it asked for them,
// and where the file system refuses, the file goes on with what it gave.
static int CREATE_TEMPORARY(TEXTFILE& file, mode_t mode) {
  CATCH_CRASHES();
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!TEMPORARY_NAME(file.TEMPORARY, file.FILE_NAME)) {
      file.TEMPORARY[0] = '\0';
      errno = ENAMETOOLONG;
      return -1;
    }
    const sigset_t before = HOLD_CRASHES();
    const int fd = OPEN(file.TEMPORARY, O_WRONLY | O_CREAT | O_EXCL, mode);
    const int error = errno;
    if (fd >= 0) WRITING_TEMPORARY = file.TEMPORARY;
    RELEASE_CRASHES(before);
    if (fd < 0 && error == EEXIST) continue;
    if (fd < 0) {
      file.TEMPORARY[0] = '\0';
      errno = error;
      return -1;
    }
    // Where locks are not had (some network file systems) the age alone
    // keeps a later run from taking it.
    flock(fd, LOCK_EX | LOCK_NB);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat made {};
    if (fstat(fd, &made) == 0 && (made.st_mode & 07777) != mode) fchmod(fd, mode);
    return fd;
  }
  file.TEMPORARY[0] = '\0';
  errno = EEXIST;
  return -1;
}

static bool OWN_TEMPORARY_NAME(const char* entry, const char* name) {
  const size_t length = std::strlen(name);
  if (entry[0] != '.' || std::strncmp(entry + 1, name, length) != 0 || entry[length + 1] != '.') return false;
  const char* letters = entry + length + 2;
  if (std::strlen(letters) != RANDOM_LETTERS) return false;
  for (const char* at = letters; *at; ++at)
    if (!((*at >= 'A' && *at <= 'Z') || (*at >= 'a' && *at <= 'z') || (*at >= '0' && *at <= '9'))) return false;
  return true;
}

void REMOVE_STALE_TEMPORARIES(const char* name) {
  DIR* directory = opendir(".");
  if (!directory) return;
  const int here = dirfd(directory);
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(directory)) {
    if (!OWN_TEMPORARY_NAME(entry->d_name, name)) continue;
    struct stat found {};
    if (fstatat(here, entry->d_name, &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode)) continue;
    if (now - found.st_mtime <= TEXTFILE_STALE_SECONDS) continue;
    const int fd = openat(here, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Locked, it is still the one held at that name: nothing took its place.
    struct stat opened {}, again {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
        fstatat(here, entry->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == again.st_dev &&
        opened.st_ino == again.st_ino && opened.st_dev == found.st_dev && opened.st_ino == found.st_ino)
      unlinkat(here, entry->d_name, 0);
    close(fd);
  }
  closedir(directory);
}

void REWRITE(TEXTFILE& file, const char* name) {
  IORESULT = 0;
  file.FILE_NAME = name;
  file.USED = 0;
  file.FD = -1;
  file.TEMPORARY[0] = '\0';
  file.IN_PLACE = false;
  file.WHOLE = nullptr;
  file.WHOLE_USED = file.WHOLE_SIZE = 0;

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
    // Opened without truncating: only a regular file is written, even if
    // something else took the name meanwhile, and nothing of it changes
    // before CLOSE.
    file.FD = OPEN(name, O_WRONLY);
    if (file.FD >= 0) {
      struct stat opened {};
      if (fstat(file.FD, &opened) == 0 && S_ISREG(opened.st_mode)) {
        fcntl(file.FD, F_SETFL, fcntl(file.FD, F_GETFL) & ~O_NONBLOCK);
        file.IN_PLACE = true;
        return;
      }
      close(file.FD);
      file.FD = -1;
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

// Syncs, where the file system knows how.
static void SYNC(int fd) {
  if (fsync(fd) != 0 && errno != EINVAL) FAILED(ERROR_NUMBER(errno));
}

// The whole text over the earlier file: past this point a failure leaves
// it part old, part new.
static void WRITE_IN_PLACE(TEXTFILE& file) {
  if (!WRITE_AT_START(file.FD, file.WHOLE, file.WHOLE_USED)) return;
  SYNC(file.FD);
  if (IORESULT == 0 && ftruncate(file.FD, file.WHOLE_USED) != 0) FAILED(ERROR_NUMBER(errno));
  if (IORESULT == 0) SYNC(file.FD);
}

void CLOSE(TEXTFILE& file) {
  IORESULT = 0;
  if (file.FD < 0) {
    IORESULT = ERROR_NUMBER(EBADF);
    return;
  }
  FLUSH(file);
  if (file.IN_PLACE) {
    if (IORESULT == 0) CHECK_ROOM(file, file.WHOLE_USED);
    if (IORESULT == 0) WRITE_IN_PLACE(file);
  } else if (IORESULT == 0) {
    SYNC(file.FD);
  }
  // The descriptor is gone after close() whatever it reports: an interrupted
  // close is not retried and not an error.
  if (close(file.FD) < 0 && errno != EINTR) FAILED(ERROR_NUMBER(errno));
  file.FD = -1;
  if (IORESULT == 0 && file.TEMPORARY[0] != '\0') {
    const sigset_t before = HOLD_CRASHES();
    const bool renamed = rename(file.TEMPORARY, file.FILE_NAME) == 0;
    const int error = errno;
    if (renamed) {
      file.TEMPORARY[0] = '\0';
      WRITING_TEMPORARY = nullptr;
    }
    RELEASE_CRASHES(before);
    if (!renamed) {
      FAILED(ERROR_NUMBER(error));
    } else {
      // The rename itself on disk too.
      const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (directory >= 0) {
        fsync(directory);
        close(directory);
      }
    }
  }
  if (IORESULT != 0) {
    ABANDON(file);
    return;
  }
  std::free(file.WHOLE);
  file.WHOLE = nullptr;
  file.WHOLE_USED = file.WHOLE_SIZE = 0;
  file.IN_PLACE = false;
}
