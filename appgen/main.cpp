/*
 * Reads the command line, opens the door if one was asked for, then starts the console and runs
 * the application generator. OPTIONS and DOOR_OPEN share one convention: a status of 0 or more
 * ends the program at once, a negative one lets it go on. Both run before CONSOLE_START, so usage
 * text and option errors go to plain stdout and stderr.
 */
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console.h"
#include "door.h"
#include "flow.h"

namespace {

// No run-time error number is this high, and 255 is Ctrl-C.
constexpr int BAD_OPTION = 254;

constexpr const char* USAGE =
    "usage: appgen [--help | --version]\n"
    "       appgen --door FILE [--dir DIR] [--telnet] [--utf8] [--ansi]\n"
    "              [--idle SECONDS] [--log FILE]\n"
    "Fills in a membership application on an 80x25 terminal and writes it as\n"
    "artist.app, courier.app or distsite.app in the current directory.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "As a bulletin-board door:\n"
    "  --door FILE     the host's drop file (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF);\n"
    "                  the caller's application goes to DIR/NUMBER/\n"
    "  --dir DIR       the folder for applications (default: the current one)\n"
    "  --telnet        the connection is a raw telnet socket\n"
    "  --utf8          send UTF-8 instead of code page 437\n"
    "  --ansi          send ANSI even where the drop file says the caller has none\n"
    "  --idle SECONDS  let a silent caller go after this long (default 300)\n"
    "  --log FILE      append the start and end lines to FILE\n"
    "\n"
    "Other arguments are ignored.\n";

int USAGE_ERROR(const char* what, const char* arg) {
  std::fprintf(stderr, "appgen: %s %s; usage: appgen [--help | --version | --door FILE ...]\n", what, arg);
  return BAD_OPTION;
}

// The command line, read before the terminal is touched: -1 to go on, else
// the status to end with.
int OPTIONS(int argc, char** argv, DOOROPTIONS& door) {
  // The 300 is the default idle time the usage text states; change both together.
  door = DOOROPTIONS{nullptr, nullptr, false, false, 300, nullptr, false};
  // Remembers the last option that needs --door. The check waits until after the loop, so --door
  // may come later on the line.
  const char* door_only = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    // The door's options, with their values.
    const char** value = arg == "--door" ? &door.DROP_FILE
                         : arg == "--dir" ? &door.DIRECTORY
                         : arg == "--log" ? &door.LOG_FILE
                                          : nullptr;
    // The seconds arrive as text in this local first, because they must be checked before they
    // become a number.
    const char* idle = nullptr;
    if (arg == "--idle") value = &idle;
    if (value) {
      // The next argument is taken whatever it looks like: "--log --utf8" names a file "--utf8".
      if (i + 1 >= argc) return USAGE_ERROR("missing value after", argv[i]);
      *value = argv[++i];
      // i has already moved on to the value, so the option's name is one back.
      if (arg != "--door") door_only = argv[i - 1];
      if (idle) {
        char* end = nullptr;
        const long seconds = std::strtol(idle, &end, 10);
        // Refuses empty text, trailing characters such as "12x", and anything outside 0 to 86400,
        // one day. A number too big for long is clamped by strtol and so fails the upper limit
        // too.
        if (!*idle || *end || seconds < 0 || seconds > 86400) return USAGE_ERROR("not a number of seconds:", idle);
        door.IDLE_SECONDS = static_cast<int>(seconds);
      }
      continue;
    }
    if (arg == "--telnet" || arg == "--utf8" || arg == "--ansi") {
      (arg == "--telnet" ? door.TELNET : arg == "--utf8" ? door.UTF8_OUT : door.ANSI) = true;
      door_only = argv[i];
      continue;
    }
    // Acts at once, so arguments after it are never looked at, while an error before it wins.
    if (arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("appgen " APPGEN_VERSION);
      return 0;
    }
    // A lone "-" and plain words get past this test and are ignored.
    if (arg.size() > 1 && arg[0] == '-') {
      return USAGE_ERROR("unknown option", argv[i]);
    }
  }
  if (door_only && !door.DROP_FILE) return USAGE_ERROR("without --door:", door_only);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  DOOROPTIONS door;
  if (const int status = OPTIONS(argc, argv, door); status >= 0) return status;
  if (door.DROP_FILE)
    if (const int status = DOOR_OPEN(door, BAD_OPTION); status >= 0) return status;
  CONSOLE_START();
  APPGEN();
  // HALT restores the console before ending, which a plain return would not do.
  HALT(0);
}
