// The caller's folder: the name is built from characters that can never
// climb out of the sysop's folder, and it is entered without following a link.
#include "folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

static bool KEPT(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool DOOR_FOLDER(const DROPFILE& drop, char name[FOLDER_MAX]) {
  name[0] = 0;
  if (drop.HAS_RECORD) {
    std::strcpy(name, drop.RECORD_NUMBER);
    return name[0] != 0;
  }
  int n = 0;
  bool any = false;
  for (const char* part : {drop.FIRST_NAME, drop.LAST_NAME}) {
    if (!part[0]) continue;
    if (part == drop.LAST_NAME && drop.FIRST_NAME[0]) name[n++] = '_';
    for (const char* p = part; *p; ++p)
      if (KEPT(*p)) {
        name[n++] = *p;
        any = any || (*p != '-' && *p != '_');
      }
  }
  name[n] = 0;
  // "_" or "-" alone are names too, but they name no one.
  return any;
}

bool DOOR_ENTER(const char* dir, const char* name) {
  const int parent = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return false;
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
