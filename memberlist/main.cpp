// memberlist: the member-list intro, in a window or in the terminal.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "display.h"
#include "intro.h"
#include "terminal.h"
#include "vga.h"
#include "vga_state.h"

namespace {

// Apart from 0 and 1, which the intro itself ends with.
constexpr int bad_option = 254;

#define USAGE_LINE "usage: memberlist [--window | --terminal[=DRAWING]] [--hold-at N]"

constexpr const char* usage =
    USAGE_LINE "\n"
    "Plays the group's member-list intro until a key is pressed: in a window\n"
    "where there is a display (Alt+Enter: full screen), else in the terminal.\n"
    "\n"
    "  --window           a window, or an error where there is no display\n"
    "  --terminal         the terminal on standard output, drawn as the\n"
    "                     terminal allows: kitty images, sixel, or cells\n"
    "  --terminal=DRAWING cells (palette colours), cells-rgb (24-bit colour),\n"
    "                     cells-256, cells-16, sixel or kitty; or the cells'\n"
    "                     shape: halves, quadrants or sextants\n"
    "  --hold-at N        play to frame N, then hold it until a key\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Other arguments are ignored.\n";

int unknown(const char* arg) {
  std::fprintf(stderr, "memberlist: unknown option %s; " USAGE_LINE "\n", arg);
  return bad_option;
}

bool frame_number(const char* text, uint32_t& out) {
  if (text == nullptr || *text < '1' || *text > '9') return false;
  uint64_t v = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > UINT32_MAX) return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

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
    if (arg == "--window") {
      display_wanted = display_choice::window;
    } else if (arg == "--terminal") {
      display_wanted = display_choice::terminal;
    } else if (arg.rfind("--terminal=", 0) == 0) {
      const std::string_view d = arg.substr(11);
      display_wanted = display_choice::terminal;
      int found = -1;
      for (int e = 0; e < TERM_ENCODER_COUNT; ++e) {
        if (d == term_encoder_name(static_cast<term_encoder>(e))) found = e;
      }
      int shape = -1;
      for (int e = 0; e < TERM_SHAPE_COUNT; ++e) {
        if (d == term_shape_name(static_cast<term_shape>(e))) shape = e;
      }
      if (shape >= 0) {
        // A shape of cells, in the colours the terminal answers for.
        terminal_shape_forced = true;
        terminal_shape_wanted = static_cast<term_shape>(shape);
      } else if (found >= 0) {
        terminal_encoder_forced = true;
        terminal_encoder_wanted = static_cast<term_encoder>(found);
      } else {
        return unknown(argv[i]);
      }
    } else if (arg == "--hold-at") {
      uint32_t n = 0;
      if (!frame_number(i + 1 < argc ? argv[i + 1] : nullptr, n)) {
        std::fprintf(stderr, "memberlist: --hold-at needs a frame number from 1; " USAGE_LINE "\n");
        return bad_option;
      }
      vga_hold_at(n);
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return unknown(argv[i]);
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = read_options(argc, argv); status >= 0) return status;
  try {
    return intro_main();
  } catch (const intro_exit& e) {
    return e.status;
  }
}
