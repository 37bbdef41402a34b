// appgen as a bulletin-board door, this folder: the set-up here, the host's
// drop file (dropfile), the caller's folder (folder), and the caller's
// connection over the terminal device (caller.h: connection, clocks,
// ending) with its telnet protocol (telnet) and its lines in the host's log
// (doorlog). The set-up is all done before anything is drawn, so that a
// fault in it is a line for the sysop and not a picture for the caller.
#include "door.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dropfile.h"
#include "flow.h"
#include "folder.h"
#include "door_link.h"

// A handle the host passed: an open socket with a caller at the other end.
static bool CONNECTED_SOCKET(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  struct sockaddr_storage peer {};
  socklen_t length = sizeof peer;
  return getpeername(fd, reinterpret_cast<struct sockaddr*>(&peer), &length) == 0;
}

static bool SAME_FILE(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// How long a minute on the board lasts, in seconds: 60, but a test may
// make the clock run faster.
static long MINUTE_SECONDS() {
  const char* value = std::getenv("APPGEN_TEST_MINUTE_SECONDS");
  if (!value) return 60;
  const long n = std::strtol(value, nullptr, 10);
  return n > 0 && n <= 60 ? n : 60;
}

// A fault before the door starts: one line on standard error, and in the
// log when one is open.
static int LOG_FD = -1;

[[gnu::format(printf, 1, 2)]] static void FAULT(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(stderr, "appgen: %s\n", line);
  if (LOG_FD >= 0 && LOG_FD != 2) DOORLOG_SAY(LOG_FD, line);
}

// The log is appended to as a regular file: a FIFO without a reader, a
// device or anything else that could hold the door up is refused.
static int OPEN_LOG(const char* path) {
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0640);
  if (fd < 0) {
    std::fprintf(stderr, "appgen: %s: %s\n", path, std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "appgen: %s: not a regular file\n", path);
    close(fd);
    return -1;
  }
  return fd;
}

// Text from the drop file goes into the log without the control characters
// that would break its lines or act on a sysop's terminal.
static void CLEAN(char* text) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p)
    if (*p < 32 || *p == 127) *p = '?';
}

// Whether this process may create files in the working folder: an unnamed
// file tried, or where the file system has none, the permission asked.
static bool WRITABLE_HERE() {
  const int fd = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  return faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// One plain line to a caller whose terminal takes no ANSI, given a second.
static void TELL_CALLER(int fd, const char* text) {
  size_t left = std::strlen(text);
  const long long give_up = static_cast<long long>(time(nullptr)) + 1;
  while (left > 0 && time(nullptr) <= give_up) {
    const ssize_t n = write(fd, text, left);
    if (n > 0) {
      text += n;
      left -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      struct pollfd out {fd, POLLOUT, 0};
      poll(&out, 1, 1000);
    } else {
      return;
    }
  }
}

int DOOR_OPEN(const DOOROPTIONS& options, int usage_status) {
  static DOORLINK link{};
  DOORLOG& log = link.LOG;
  log.FD = -1;
  if (options.LOG_FILE) {
    log.FD = LOG_FD = OPEN_LOG(options.LOG_FILE);
    if (log.FD < 0) return usage_status;
  }

  DROPFILE drop;
  DROPERROR error;
  if (!DROP_READ(options.DROP_FILE, drop, error)) {
    if (error.LINE_NUMBER > 0)
      FAULT("%s, line %d: %s", options.DROP_FILE, error.LINE_NUMBER, error.REASON);
    else
      FAULT("%s: %s", options.DROP_FILE, error.REASON);
    return usage_status;
  }
  char folder[FOLDER_MAX];
  if (!DOOR_FOLDER(drop, folder)) {
    // Only DORINFOn.DEF has no record number: its names are lines 7 and 8.
    FAULT("%s, line 7: no letter or digit in the caller's names for a folder", options.DROP_FILE);
    return usage_status;
  }

  // A socket door's handle must be the caller's connection: a descriptor
  // the host forgot to pass on would leave the caller before a blank screen.
  link.FD = -1;
  if (drop.KIND == DROP_DOOR32 && drop.COMM_TYPE == 2 && drop.HANDLE_FD >= 0) {
    if (!CONNECTED_SOCKET(drop.HANDLE_FD)) {
      FAULT("%s, line 2: handle %d is not a connected socket", options.DROP_FILE, drop.HANDLE_FD);
      return usage_status;
    }
    link.FD = drop.HANDLE_FD;
  }
  link.TELNET = options.TELNET;
  link.UTF8_OUT = options.UTF8_OUT;
  link.IDLE_SECONDS = options.IDLE_SECONDS;
  link.SECONDS_LEFT = drop.SECONDS_LEFT * MINUTE_SECONDS() / 60;
  link.WARN_SECONDS = MINUTE_SECONDS();

  if (!options.LOG_FILE) {
    // A host that runs its doors on a pty gives them the caller's screen
    // as standard error: no log line may land there.
    const bool caller = link.FD >= 0 ? SAME_FILE(2, link.FD) : SAME_FILE(2, 0) || SAME_FILE(2, 1);
    if (!isatty(2) && !caller && fcntl(2, F_GETFD) >= 0) log.FD = 2;
  }

  if (!drop.ANSI_TERMINAL && !options.ANSI) {
    TELL_CALLER(link.FD >= 0 ? link.FD : 1, "This door needs a terminal with ANSI colour and cursor control.\r\n");
    FAULT("%s: the caller's terminal takes no ANSI (--ansi sends it anyway)", options.DROP_FILE);
    return usage_status;
  }

  const char* dir = options.DIRECTORY && options.DIRECTORY[0] ? options.DIRECTORY : ".";
  bool dir_failed = false;
  if (!DOOR_ENTER(dir, folder, dir_failed)) {
    if (dir_failed)
      FAULT("%s: %s", dir, std::strerror(errno));
    else
      FAULT("%s/%s: %s", dir, folder, std::strerror(errno));
    return usage_status;
  }
  if (!WRITABLE_HERE()) {
    FAULT("%s/%s: no application can be written there: %s", dir, folder, std::strerror(errno));
    return usage_status;
  }
  std::snprintf(log.FOLDER, sizeof log.FOLDER, "%s%s%s/", dir, dir[std::strlen(dir) - 1] == '/' ? "" : "/",
                folder);
  std::snprintf(log.WHO, sizeof log.WHO, "node %d, user %s, alias %s", drop.NODE,
                drop.HAS_RECORD ? drop.RECORD_NUMBER : folder, drop.ALIAS[0] ? drop.ALIAS : "(none)");
  CLEAN(log.WHO);
  for (int kind = 0; kind < DOORLOG_FILES && APPLICATION_FILE(kind); ++kind) log.FILES[log.FILE_COUNT++] = APPLICATION_FILE(kind);
  BACKEND_DOOR(link);
  DOORLOG_STARTED(log);
  return -1;
}
