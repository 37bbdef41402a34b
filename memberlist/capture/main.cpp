// memberlist-capture FIRST LAST DIR: runs the intro with no window and no
// waiting, writes frames FIRST to LAST as DIR/frame-NNNNN.png, then presses
// a key so the intro ends as it would for a person.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture.h"
#include "intro.h"

namespace {

constexpr int BAD_ARGUMENTS = 2;

bool parse_frame(const char* text, uint32_t* out) {
  if (*text == '\0') return false;
  uint64_t v = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > UINT32_MAX) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: memberlist-capture FIRST LAST DIR (frame numbers from 1, FIRST <= LAST)\n");
  return BAD_ARGUMENTS;
}

// The directory must take a new file: make one and remove it again.
std::string writable(const std::string& dir) {
  std::string probe = dir + "/.memberlist-capture-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) return std::strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t first = 0;
  uint32_t last = 0;
  if (argc != 4 || !parse_frame(argv[1], &first) || !parse_frame(argv[2], &last) || first < 1 ||
      last < first) {
    return usage();
  }
  const std::string dir = argv[3];
  if (dir.empty()) return usage();
  if (const std::string why = writable(dir); !why.empty()) {
    std::fprintf(stderr, "memberlist-capture: cannot write to %s: %s\n", dir.c_str(), why.c_str());
    return BAD_ARGUMENTS;
  }

  capture_config config;
  config.first = first;
  config.last = last;
  config.dir = dir;
  config.key_after = last;
  config.history = false;
  capture_start(config);
  int status = 0;
  try {
    status = intro_main();
  } catch (const intro_exit& e) {
    status = e.status;
  }
  const capture_log& result = capture_result();
  if (!result.error.empty()) {
    std::fprintf(stderr, "memberlist-capture: cannot write %s\n", result.error.c_str());
    return BAD_ARGUMENTS;
  }
  return status;
}
