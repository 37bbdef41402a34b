// Drop files are short text files of one value a line, written by hosts
// from DOS days to now: CR LF or LF, trailing blanks, lines missing or extra
// at the end. Only the lines a door needs are required.
#include "dropfile.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>

// Turns the bytes of a drop file into a DROPFILE, or into an error with a line number and a
// reason. The text is read whole into a fixed buffer, the file name picks the format, the text is
// cut into trimmed lines, and one parser per format picks its values by line number. The number
// and text helpers share the error record and return false on failure, so a parser stops at the
// first bad line. Buffer and line table are static, so two parses must not run at the same time.
static const int LINES_MAX = 64;

// START points into the caller's text and is not terminated, so LENGTH must go with it and the
// text must outlive the table. Line numbers elsewhere count from 1, hence the index line - 1.
struct LINES {
  int COUNT;
  const char* START[LINES_MAX];
  int LENGTH[LINES_MAX];
};

// Blank lines in the middle are kept, since a value is known only by its line number. "  42 \r"
// becomes "42" with length 2. Lines past LINES_MAX are ignored.
static void SPLIT(const char* text, size_t length, LINES& lines) {
  lines.COUNT = 0;
  size_t at = 0;
  while (at < length && lines.COUNT < LINES_MAX) {
    size_t end = at;
    while (end < length && text[end] != '\n') ++end;
    size_t stop = end;
    while (stop > at && (text[stop - 1] == '\r' || text[stop - 1] == ' ' || text[stop - 1] == '\t')) --stop;
    size_t begin = at;
    while (begin < stop && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    lines.START[lines.COUNT] = text + begin;
    lines.LENGTH[lines.COUNT] = static_cast<int>(stop - begin);
    ++lines.COUNT;
    // Steps over the line feed; after a final one this equals length and the loop ends without an
    // extra line.
    at = end + 1;
  }
  // A DOS end-of-file mark or an empty last line is no line.
  while (lines.COUNT > 0 && (lines.LENGTH[lines.COUNT - 1] == 0 ||
                             (lines.LENGTH[lines.COUNT - 1] == 1 && lines.START[lines.COUNT - 1][0] == 0x1A)))
    --lines.COUNT;
}

static bool FAILED_AT(DROPERROR& error, int line, const char* reason) {
  error.LINE_NUMBER = line;
  std::snprintf(error.REASON, sizeof error.REASON, "%s", reason);
  return false;
}

// Checks only that the line exists; an empty one passes.
static bool HAVE(const LINES& lines, int line, DROPERROR& error, const char* what) {
  if (line <= lines.COUNT) return true;
  char reason[96];
  std::snprintf(reason, sizeof reason, "missing (%s)", what);
  return FAILED_AT(error, line, reason);
}

// A missing line gives an empty string, and a long one is cut to 63 bytes so that the terminator
// fits.
static void COPY_TEXT(const LINES& lines, int line, char out[DROP_TEXT]) {
  out[0] = 0;
  if (line > lines.COUNT) return;
  int n = lines.LENGTH[line - 1];
  if (n > DROP_TEXT - 1) n = DROP_TEXT - 1;
  std::memcpy(out, lines.START[line - 1], static_cast<size_t>(n));
  out[n] = 0;
}

// A whole decimal number, optionally negative, in range.
static bool READ_NUMBER(const LINES& lines, int line, long low, long high, long& value) {
  if (line > lines.COUNT) return false;
  const char* p = lines.START[line - 1];
  const char* end = p + lines.LENGTH[line - 1];
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
  }
  // Refuses an empty line and a lone minus sign.
  if (p == end) return false;
  long n = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
    // Bounds the value while digits still come in, so anything above 1000000000 is refused even
    // where high is larger.
    if (n > 1000000000L) return false;
  }
  value = negative ? -n : n;
  // value has been written even when it is out of range, so a caller must look at the result
  // before using it.
  return value >= low && value <= high;
}

// A number out of range gets the same "not a number" reason as text does; a missing line has its
// own.
static bool WANT_NUMBER(const LINES& lines, int line, long low, long high, long& value, DROPERROR& error,
                        const char* what) {
  if (!HAVE(lines, line, error, what)) return false;
  if (READ_NUMBER(lines, line, low, high, value)) return true;
  char reason[96];
  std::snprintf(reason, sizeof reason, "not a number (%s)", what);
  return FAILED_AT(error, line, reason);
}

// The user record: digits only (it names the caller's folder), leading zeros dropped.
static bool RECORD(const LINES& lines, int line, DROPFILE& drop, DROPERROR& error) {
  if (!HAVE(lines, line, error, "user record number")) return false;
  const char* p = lines.START[line - 1];
  int n = lines.LENGTH[line - 1];
  if (n == 0) return FAILED_AT(error, line, "empty user record number");
  for (int i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return FAILED_AT(error, line, "user record number not all digits");
  // One digit is always left: "0042" becomes "42" and "000" becomes "0". Without this one caller
  // could get two folders.
  while (n > 1 && *p == '0') {
    ++p;
    --n;
  }
  // The length is tested after the zeros are gone, so padding does not count. The limit also keeps
  // the copy and its terminator inside RECORD_NUMBER.
  if (n > 18) return FAILED_AT(error, line, "user record number too long");
  std::memcpy(drop.RECORD_NUMBER, p, static_cast<size_t>(n));
  drop.RECORD_NUMBER[n] = 0;
  drop.HAS_RECORD = true;
  return true;
}

static bool PARSE_DOOR32(const LINES& l, DROPFILE& d, DROPERROR& e) {
  long comm = 0, handle = 0, minutes = 0, emulation = 0, node = 0;
  if (!WANT_NUMBER(l, 1, 0, 9, comm, e, "comm type") || !WANT_NUMBER(l, 2, -1, 1000000, handle, e, "comm handle"))
    return false;
  if (!RECORD(l, 5, d, e) || !HAVE(l, 7, e, "alias")) return false;
  if (!WANT_NUMBER(l, 9, 0, 100000000, minutes, e, "minutes left") ||
      !WANT_NUMBER(l, 10, 0, 9, emulation, e, "emulation"))
    return false;
  if (l.COUNT >= 11 && !WANT_NUMBER(l, 11, 0, 100000, node, e, "node")) return false;
  d.COMM_TYPE = static_cast<int>(comm);
  d.HANDLE_FD = static_cast<int>(handle);
  COPY_TEXT(l, 6, d.REAL_NAME);
  COPY_TEXT(l, 7, d.ALIAS);
  d.SECONDS_LEFT = minutes * 60;
  d.ANSI_TERMINAL = emulation != 0;
  d.NODE = static_cast<int>(node);
  return true;
}

// The connection fields stay as DROP_PARSE set them, type 0 and no descriptor, as nothing is read
// for them here.
static bool PARSE_DOORSYS(const LINES& l, DROPFILE& d, DROPERROR& e) {
  long node = 0, seconds = 0, minutes = 0;
  if (!WANT_NUMBER(l, 4, 0, 100000, node, e, "node") || !HAVE(l, 10, e, "user name") ||
      !WANT_NUMBER(l, 19, 0, 100000000, minutes, e, "minutes left") || !HAVE(l, 20, e, "graphics mode") ||
      !RECORD(l, 26, d, e))
    return false;
  // The seconds are more exact when a host gives them; as many as the
  // minutes allow, or as a long holds where it has 32 bits (WebAssembly).
  const long most_seconds = static_cast<long>(std::min<long long>(6000000000LL, std::numeric_limits<long>::max()));
  d.SECONDS_LEFT = READ_NUMBER(l, 18, 0, most_seconds, seconds) ? seconds : minutes * 60;
  COPY_TEXT(l, 10, d.REAL_NAME);
  COPY_TEXT(l, 36, d.ALIAS);  // the 52-line form only
  if (!d.ALIAS[0]) std::memcpy(d.ALIAS, d.REAL_NAME, sizeof d.ALIAS);
  char graphics[DROP_TEXT];
  COPY_TEXT(l, 20, graphics);
  // Only "GR", in either case, turns ANSI on.
  d.ANSI_TERMINAL = strcasecmp(graphics, "GR") == 0;
  d.NODE = static_cast<int>(node);
  return true;
}

// This format has no record number, so HAS_RECORD stays false and DOOR_FOLDER builds the folder
// from the two names. They are therefore kept apart as well as joined.
static bool PARSE_DORINFO(const LINES& l, DROPFILE& d, DROPERROR& e) {
  long graphics = 0, minutes = 0;
  if (!HAVE(l, 7, e, "first name") || !HAVE(l, 8, e, "last name") ||
      !WANT_NUMBER(l, 10, 0, 9, graphics, e, "graphics") ||
      !WANT_NUMBER(l, 12, 0, 100000000, minutes, e, "minutes left"))
    return false;
  COPY_TEXT(l, 7, d.FIRST_NAME);
  COPY_TEXT(l, 8, d.LAST_NAME);
  // "First Last", cut to fit.
  int n = 0;
  for (const char* part : {d.FIRST_NAME, d.LAST_NAME})
    for (const char* p = part; *p && n < DROP_TEXT - 1; ++p) {
      // The blank goes in just before the first letter of the last name, so an empty first or last
      // name leaves no stray blank. It is skipped when there is no room for both it and a letter.
      if (p == part && part == d.LAST_NAME && n > 0 && n < DROP_TEXT - 2) d.REAL_NAME[n++] = ' ';
      d.REAL_NAME[n++] = *p;
    }
  d.REAL_NAME[n] = 0;
  std::memcpy(d.ALIAS, d.REAL_NAME, sizeof d.ALIAS);
  d.SECONDS_LEFT = minutes * 60;
  d.ANSI_TERMINAL = graphics != 0;
  return true;
}

int DROP_KIND(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (strcasecmp(name, "DOOR32.SYS") == 0) return DROP_DOOR32;
  if (strcasecmp(name, "DOOR.SYS") == 0) return DROP_DOORSYS;
  // DORINFO.DEF, DORINFO1.DEF ... DORINFO9.DEF, DORINFOA.DEF ...
  const size_t n = std::strlen(name);
  // The length test comes first: it keeps name + n - 4 inside the name, and at 12 it means name[7]
  // is a real character, not the terminator, which strchr would also find.
  if ((n == 11 || n == 12) && strncasecmp(name, "DORINFO", 7) == 0 && strcasecmp(name + n - 4, ".DEF") == 0 &&
      (n == 11 || std::strchr("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", name[7])))
    return DROP_DORINFO;
  return -1;
}

bool DROP_PARSE(const char* path, const char* text_bytes, size_t length, DROPFILE& drop, DROPERROR& error) {
  drop = DROPFILE{};
  // Zeroing alone would leave descriptor 0, which is standard input, so none has to be set
  // explicitly.
  drop.HANDLE_FD = -1;
  error = DROPERROR{};
  const int kind = DROP_KIND(path);
  if (kind < 0) return FAILED_AT(error, 0, "not a drop file name (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)");
  drop.KIND = static_cast<DROPKIND>(kind);
  static LINES lines;
  SPLIT(text_bytes, length, lines);
  if (lines.COUNT == 0) return FAILED_AT(error, 1, "the file is empty");
  switch (drop.KIND) {
    case DROP_DOOR32:
      return PARSE_DOOR32(lines, drop, error);
    case DROP_DOORSYS:
      return PARSE_DOORSYS(lines, drop, error);
    case DROP_DORINFO: {
      // The node is the n of DORINFOn.DEF: 1 to 9, then A for 10 on.
      const char* slash = std::strrchr(path, '/');
      const char* name = slash ? slash + 1 : path;
      const char n = std::strlen(name) == 12 ? name[7] : 0;
      // DORINFO7.DEF gives 7, DORINFOB.DEF gives 11 and DORINFO.DEF gives 0. This is set before
      // the parser runs, which must leave NODE alone.
      drop.NODE = n >= '0' && n <= '9' ? n - '0' : n >= 'A' && n <= 'Z' ? n - 'A' + 10 : n >= 'a' && n <= 'z' ? n - 'a' + 10 : 0;
      return PARSE_DORINFO(lines, drop, error);
    }
  }
  return false;
}

bool DROP_READ(const char* path, DROPFILE& drop, DROPERROR& error) {
  error = DROPERROR{};
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a named pipe.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FAILED_AT(error, 0, std::strerror(errno));
  static char bytes[16384];
  size_t length = 0;
  for (;;) {
    const ssize_t n = read(fd, bytes + length, sizeof bytes - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so the cause of the failed read is saved first.
      const int err = errno;
      close(fd);
      return FAILED_AT(error, 0, std::strerror(err));
    }
    if (n == 0) break;
    length += static_cast<size_t>(n);
    // A full buffer is refused, so a file of exactly 16384 bytes fails too. It also means read is
    // never asked for 0 bytes, so a result of 0 can only be the end of the file.
    if (length == sizeof bytes) {
      close(fd);
      return FAILED_AT(error, 0, "too large for a drop file");
    }
  }
  close(fd);
  return DROP_PARSE(path, bytes, length, drop, error);
}
