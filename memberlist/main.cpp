// memberlist: the member-list intro in an SDL2 window.
#include <cstdio>
#include <string_view>

#include "intro.h"

namespace {

// Apart from 0 and 1, which the intro itself ends with.
constexpr int bad_option = 254;

constexpr const char* usage =
    "usage: memberlist [--help | --version]\n"
    "Plays the group's member-list intro in a window until a key is pressed;\n"
    "Alt+Enter switches between the window and the full screen.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Other arguments are ignored.\n";

// The command line, read before any window is opened: -1 to go on, else the
// status to end with.
int read_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("memberlist " MEMBERLIST_VERSION);
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "memberlist: unknown option %s; usage: memberlist [--help | --version]\n", argv[i]);
      return bad_option;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = read_options(argc, argv); status >= 0) return status;
  return intro_main();
}
