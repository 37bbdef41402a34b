#include <cstdio>
#include <string_view>

#include "console.h"
#include "flow.h"

namespace {

// No run-time error number is this high, and 255 is Ctrl-C.
constexpr int BAD_OPTION = 254;

constexpr const char* USAGE =
    "usage: appgen [--help | --version]\n"
    "Fills in a membership application on an 80x25 terminal and writes it as\n"
    "artist.app, courier.app or distsite.app in the current directory.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Other arguments are ignored.\n";

// The command line, read before the terminal is touched: -1 to go on, else
// the status to end with.
int OPTIONS(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("appgen " APPGEN_VERSION);
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "appgen: unknown option %s; usage: appgen [--help | --version]\n", argv[i]);
      return BAD_OPTION;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = OPTIONS(argc, argv); status >= 0) return status;
  CONSOLE_START();
  APPGEN();
  HALT(0);
}
