// Nothing here allocates or calls the C library beyond system calls, so
// the last line can be written from a signal handler.
#include "doorlog.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

// Builds timestamped log lines in a fixed stack buffer and sends them to a descriptor. The two
// append helpers take the current position and return the next one, so calls chain and text that
// does not fit is cut. The file report rests on order: a snapshot of the named files must be taken
// before the program writes, and the comparison after it sets WROTE, which the closing line then
// turns into a file name.
static int PUT(char* out, int at, int size, const char* text) {
  while (*text && at < size - 1) out[at++] = *text++;
  return at;
}

// Digits are produced lowest first into a scratch array, then copied out backwards. Zeros pad up
// to width, so 7 with width 2 gives "07"; a minus sign is not counted in the width.
static int PUT_NUMBER(char* out, int at, int size, long long n, int width) {
  char digits[24];
  int count = 0;
  const bool negative = n < 0;
  // Negating as unsigned keeps the smallest long long defined, where a signed negation would
  // overflow.
  unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  do {
    digits[count++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0 || count < width);
  if (negative && at < size - 1) out[at++] = '-';
  while (count > 0 && at < size - 1) out[at++] = digits[--count];
  return at;
}

int DOORLOG_LINE(char* out, int size, long long t, const char* const* parts, int count) {
  // Days since 1970 to a date in the proleptic Gregorian calendar.
  long long days = t / 86400, secs = t % 86400;
  // Division rounds toward zero, so a time before 1970 leaves a negative remainder. For t = -1,
  // day 0 and second -1 become day -1 and second 86399, which is 23:59:59 the day before.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  // Moves day 0 to 1 March of year 0. With years starting in March the leap day falls last, so
  // month lengths follow one formula. For t = 0: era 4, doe 135080, yoe 369, doy 306, mp 10, which
  // gives 1970-01-01.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the added one.
  const long long year = yoe + era * 400 + (month <= 2);
  int at = 0;
  at = PUT_NUMBER(out, at, size, year, 4);
  at = PUT(out, at, size, "-");
  at = PUT_NUMBER(out, at, size, month, 2);
  at = PUT(out, at, size, "-");
  at = PUT_NUMBER(out, at, size, day, 2);
  at = PUT(out, at, size, " ");
  at = PUT_NUMBER(out, at, size, secs / 3600, 2);
  at = PUT(out, at, size, ":");
  at = PUT_NUMBER(out, at, size, secs / 60 % 60, 2);
  at = PUT(out, at, size, ":");
  at = PUT_NUMBER(out, at, size, secs % 60, 2);
  at = PUT(out, at, size, " UTC appgen: ");
  for (int i = 0; i < count; ++i) at = PUT(out, at, size, parts[i]);
  // The helpers stop at size - 1, so this byte fits even when the parts were cut.
  out[at++] = '\n';  // room was kept for it
  return at;
}

static void WRITE_LINE(int fd, const char* const* parts, int count) {
  if (fd < 0) return;
  // The interrupted code may still be about to read errno when this runs in a signal handler, so
  // it is put back at the end.
  const int saved_errno = errno;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  char line[2048];
  const int length = DOORLOG_LINE(line, sizeof line, now.tv_sec, parts, count);
  ssize_t n;
  do n = write(fd, line, static_cast<size_t>(length));
  while (n < 0 && errno == EINTR);
  errno = saved_errno;
}

struct FILESTATE {
  bool EXISTS;
  dev_t DEV;
  ino_t INO;
  long MTIME_SEC, MTIME_NSEC;
};

// lstat looks at a link itself, not its target. When it fails, EXISTS is false and the other
// fields mean nothing.
static FILESTATE STATE_OF(const char* name) {
  struct stat st {};
  FILESTATE state{};
  state.EXISTS = lstat(name, &st) == 0;
  state.DEV = st.st_dev;
  state.INO = st.st_ino;
  state.MTIME_SEC = st.st_mtim.tv_sec;
  state.MTIME_NSEC = st.st_mtim.tv_nsec;
  return state;
}

void DOORLOG_SNAPSHOT(DOORLOG& log) {
  for (int i = 0; i < log.FILE_COUNT; ++i) {
    const FILESTATE state = STATE_OF(log.FILES[i]);
    log.BEFORE[i].EXISTS = state.EXISTS;
    log.BEFORE[i].DEV = state.DEV;
    log.BEFORE[i].INO = state.INO;
    log.BEFORE[i].MTIME_SEC = state.MTIME_SEC;
    log.BEFORE[i].MTIME_NSEC = state.MTIME_NSEC;
  }
}

// The first changed name in FILES order wins. A new inode counts as a change even with an equal
// time, which catches a file replaced by a rename; a file that vanished does not count. With no
// change WROTE stays as it was.
void DOORLOG_WRITTEN(DOORLOG& log) {
  for (int i = 0; i < log.FILE_COUNT; ++i) {
    const FILESTATE now = STATE_OF(log.FILES[i]);
    const auto& b = log.BEFORE[i];
    if (now.EXISTS && (!b.EXISTS || b.DEV != now.DEV || b.INO != now.INO || b.MTIME_SEC != now.MTIME_SEC ||
                       b.MTIME_NSEC != now.MTIME_NSEC)) {
      log.WROTE = i;
      return;
    }
  }
}

void DOORLOG_STARTED(const DOORLOG& log) {
  const char* parts[] = {log.WHO, ": started"};
  WRITE_LINE(log.FD, parts, 2);
}

void DOORLOG_SAY(int fd, const char* text) {
  const char* parts[] = {text};
  WRITE_LINE(fd, parts, 1);
}

void DOORLOG_ENDED(const DOORLOG& log, int status, int signal, const char* reason) {
  const char* written = log.WROTE >= 0 && log.WROTE < log.FILE_COUNT ? log.FILES[log.WROTE] : nullptr;
  char number[24];
  const int n = PUT_NUMBER(number, 0, sizeof number, signal ? signal : status, 1);
  number[n] = 0;
  // Unused parts become empty strings, so the count stays fixed at 9. A signal other than 0 takes
  // the place of the status.
  const char* parts[] = {log.WHO,
                         signal ? ": ended by signal " : ": ended with status ",
                         number,
                         reason ? " (" : "",
                         reason ? reason : "",
                         reason ? ")" : "",
                         written ? ", wrote " : ", no file written",
                         written ? log.FOLDER : "",
                         written ? written : ""};
  WRITE_LINE(log.FD, parts, 9);
}
