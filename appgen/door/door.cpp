// The door's set-up, all of it done before anything is drawn, so that a
// fault in it is a line for the sysop and not a picture for the caller.
#include "door.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dropfile.h"
#include "flow.h"
#include "folder.h"
#include "door_link.h"

static bool IS_SOCKET(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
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

int DOOR_OPEN(const DOOROPTIONS& options, int usage_status) {
  DROPFILE drop;
  DROPERROR error;
  if (!DROP_READ(options.DROP_FILE, drop, error)) {
    if (error.LINE_NUMBER > 0)
      std::fprintf(stderr, "appgen: %s, line %d: %s\n", options.DROP_FILE, error.LINE_NUMBER, error.REASON);
    else
      std::fprintf(stderr, "appgen: %s: %s\n", options.DROP_FILE, error.REASON);
    return usage_status;
  }
  char folder[FOLDER_MAX];
  if (!DOOR_FOLDER(drop, folder)) {
    // Only DORINFOn.DEF has no record number: its names are lines 7 and 8.
    std::fprintf(stderr, "appgen: %s, line 7: no letter or digit in the caller's names for a folder\n",
                 options.DROP_FILE);
    return usage_status;
  }

  static DOORLINK link{};
  link.FD = drop.KIND == DROP_DOOR32 && drop.COMM_TYPE == 2 && IS_SOCKET(drop.HANDLE_FD) ? drop.HANDLE_FD : -1;
  link.TELNET = options.TELNET;
  link.UTF8_OUT = options.UTF8_OUT;
  link.IDLE_SECONDS = options.IDLE_SECONDS;
  link.SECONDS_LEFT = drop.SECONDS_LEFT * MINUTE_SECONDS() / 60;

  DOORLOG& log = link.LOG;
  log.FD = -1;
  if (options.LOG_FILE) {
    log.FD = open(options.LOG_FILE, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0640);
    if (log.FD < 0) {
      std::fprintf(stderr, "appgen: %s: %s\n", options.LOG_FILE, std::strerror(errno));
      return usage_status;
    }
  } else {
    // A host that runs its doors on a pty gives them the caller's screen
    // as standard error: no log line may land there.
    const bool caller = link.FD >= 0 ? SAME_FILE(2, link.FD) : SAME_FILE(2, 0) || SAME_FILE(2, 1);
    if (!isatty(2) && !caller && fcntl(2, F_GETFD) >= 0) log.FD = 2;
  }

  const char* dir = options.DIRECTORY && options.DIRECTORY[0] ? options.DIRECTORY : ".";
  if (!DOOR_ENTER(dir, folder)) {
    std::fprintf(stderr, "appgen: %s/%s: %s\n", dir, folder, std::strerror(errno));
    return usage_status;
  }
  std::snprintf(log.FOLDER, sizeof log.FOLDER, "%s%s%s/", dir, dir[std::strlen(dir) - 1] == '/' ? "" : "/",
                folder);
  std::snprintf(log.WHO, sizeof log.WHO, "node %d, user %s, alias %s", drop.NODE,
                drop.HAS_RECORD ? drop.RECORD_NUMBER : folder, drop.ALIAS[0] ? drop.ALIAS : "(none)");
  for (int kind = 0; kind < DOORLOG_FILES && APPLICATION_FILE(kind); ++kind) log.FILES[log.FILE_COUNT++] = APPLICATION_FILE(kind);
  DOORLOG_SNAPSHOT(log);
  BACKEND_DOOR(link);
  DOORLOG_STARTED(log);
  return -1;
}
