// memberlist-capture FIRST LAST DIR: runs the intro with no window and no
// waiting, writes frames FIRST to LAST as DIR/frame-NNNNN.png, then presses
// a key so the intro ends as it would for a person.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "capture.h"
#include "intro.h"

namespace {

constexpr int bad_arguments = 2;

// The highest frame number taken: ten million frames are some 40 hours of
// the intro and still well under a minute of work; beyond that a mistyped
// number would run for hours before writing anything.
constexpr uint32_t last_frame = 10000000;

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

constexpr const char* usage_text =
    "usage: memberlist-capture FIRST LAST DIR\n"
    "Runs the member-list intro with no window and no waiting and writes frames\n"
    "FIRST to LAST (counted from 1, FIRST <= LAST <= 10000000) as\n"
    "DIR/frame-NNNNN.png: 320x200 with a 256-colour palette, at 125875/1796\n"
    "frames a second.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

int usage() {
  std::fprintf(stderr, "usage: memberlist-capture FIRST LAST DIR (frame numbers from 1, FIRST <= LAST)\n");
  return bad_arguments;
}

// The command line: options anywhere before "--", the rest into operands.
// -1 to go on, else the status to end with.
int read_options(int argc, char** argv, std::vector<const char*>* operands) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--help") {
      std::fputs(usage_text, stdout);
      return 0;
    } else if (options && arg == "--version") {
      std::puts("memberlist-capture " MEMBERLIST_VERSION);
      return 0;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "memberlist-capture: unknown option %s; usage: memberlist-capture FIRST LAST DIR\n",
                   argv[i]);
      return bad_arguments;
    } else {
      operands->push_back(argv[i]);
    }
  }
  return -1;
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
  std::vector<const char*> operands;
  if (const int status = read_options(argc, argv, &operands); status >= 0) return status;
  uint32_t first = 0;
  uint32_t last = 0;
  if (operands.size() != 3 || !parse_frame(operands[0], &first) || !parse_frame(operands[1], &last) ||
      first < 1 || last < first) {
    return usage();
  }
  if (last > last_frame) {
    std::fprintf(stderr, "memberlist-capture: frame numbers go up to %u\n", static_cast<unsigned>(last_frame));
    return bad_arguments;
  }
  const std::string dir = operands[2];
  if (dir.empty()) return usage();
  if (const std::string why = writable(dir); !why.empty()) {
    std::fprintf(stderr, "memberlist-capture: cannot write to %s: %s\n", dir.c_str(), why.c_str());
    return bad_arguments;
  }

  // A file-size limit fails the write that meets it, which then says so,
  // instead of ending the program half way through a frame.
  signal(SIGXFSZ, SIG_IGN);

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
    return bad_arguments;
  }
  return status;
}
