// The caller's folder: the name is built from characters that can never
// climb out of the sysop's folder, and it is entered without following a link.
#include "folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

static bool KEPT(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A name of DORINFOn.DEF, one to one: letters and digits as they are, every
// other byte (blanks, dots, letters outside ASCII) as '-' and two hex digits.
static int ENCODE(const char* part, char* out, int at) {
  static const char HEX[] = "0123456789ABCDEF";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(part); *p; ++p) {
    if (KEPT(*p)) {
      out[at++] = static_cast<char>(*p);
    } else {
      out[at++] = '-';
      out[at++] = HEX[*p >> 4];
      out[at++] = HEX[*p & 15];
    }
  }
  return at;
}

// Names that would make a folder longer than a file name may be are cut,
// and a hash of the whole names after a second '_' keeps them apart.
static const int NAME_KEPT = 200;

bool DOOR_FOLDER(const DROPFILE& drop, char name[FOLDER_MAX]) {
  name[0] = 0;
  if (drop.HAS_RECORD) {
    std::strcpy(name, drop.RECORD_NUMBER);
    return name[0] != 0;
  }
  // Someone is named: a letter or digit, or a letter outside ASCII.
  bool any = false;
  for (const char* part : {drop.FIRST_NAME, drop.LAST_NAME})
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(part); *p; ++p)
      any = any || KEPT(*p) || *p >= 0x80;
  if (!any) return false;
  // The '_' between the names is in every such folder, so none is ever a
  // record number's. Encoded in full first: three bytes for each byte.
  char full[2 * 3 * DROP_TEXT + 2];
  int n = ENCODE(drop.FIRST_NAME, full, 0);
  full[n++] = '_';
  n = ENCODE(drop.LAST_NAME, full, n);
  const bool cut = n > NAME_KEPT;
  if (cut) n = NAME_KEPT;
  std::memcpy(name, full, static_cast<size_t>(n));
  if (cut) {
    unsigned long long hash = 14695981039346656037ULL;  // FNV-1a over both names
    for (const char* part : {drop.FIRST_NAME, "\n", drop.LAST_NAME})
      for (const unsigned char* p = reinterpret_cast<const unsigned char*>(part); *p; ++p)
        hash = (hash ^ *p) * 1099511628211ULL;
    name[n++] = '_';
    for (int shift = 60; shift >= 0; shift -= 4) name[n++] = "0123456789ABCDEF"[(hash >> shift) & 15];
  }
  name[n] = 0;
  return true;
}

bool DOOR_ENTER(const char* dir, const char* name, bool& dir_failed) {
  dir_failed = false;
  const int parent = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    dir_failed = true;
    return false;
  }
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    const int err = errno;
    close(parent);
    errno = err;
    return false;
  }
  const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int err = errno;
  close(parent);
  if (folder < 0) {
    errno = err == ELOOP ? ENOTDIR : err;
    return false;
  }
  const bool entered = fchdir(folder) == 0;
  const int err2 = errno;
  close(folder);
  errno = err2;
  return entered;
}
