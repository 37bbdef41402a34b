// memberlist: the member-list intro, in a window or in the terminal.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "display.h"
#include "intro.h"
#include "terminal.h"
#include "vga.h"
#include "vga_state.h"

namespace {

// Apart from 0 and 1, which the intro itself ends with.
constexpr int bad_option = 254;

// A macro rather than a constant, so that it joins neighbouring string literals at compile time.
// It becomes part of fprintf format strings below, so a percent sign in it would be read as a
// conversion.
#define USAGE_LINE "usage: memberlist [--window | --terminal[=DRAWING]] [--hold-at N]"

// "a, b or c".
std::string one_of(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    // The last item gets " or ", the ones between get a comma: two items give "a or b", one stands
    // alone, and an empty list gives an empty string.
    s += i == 0 ? "" : i + 1 < items.size() ? ", " : " or ";
    s += items[i];
  }
  return s;
}

// What --terminal= takes, the encoders then the cells' shapes; with what
// the encoders' rows say beside their names for the usage text.
std::string drawings(bool told) {
  std::vector<std::string> encoders;
  for (const term_encoder_row& r : TERM_ENCODERS) {
    encoders.push_back(told && *r.help != '\0' ? std::string(r.name) + " (" + r.help + ")" : r.name);
  }
  std::vector<std::string> shapes;
  for (const term_shape_row& r : TERM_SHAPES) shapes.push_back(r.name);
  // The short form puts both tables in one list, so that a single "or" closes it.
  if (!told) {
    encoders.insert(encoders.end(), shapes.begin(), shapes.end());
    return one_of(encoders);
  }
  return one_of(encoders) + "; or the cells' shape: " + one_of(shapes);
}

// An option's line of the usage text, its words wrapped beside the option.
std::string option_line(const char* option, const std::string& text) {
  constexpr size_t INDENT = 21;
  constexpr size_t WIDTH = 72;
  std::string out = "  " + std::string(option);
  // Pads the option to 20 columns; each word then brings its own leading space, so text starts at
  // column 21 like the fixed lines in usage(). "--terminal=DRAWING" with its two spaces fills the
  // 20 exactly; resize would cut off a longer option.
  out.resize(INDENT - 1, ' ');
  size_t column = out.size();
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const size_t word = end - at;
    // At column 65 a word of 6 ends at 72 and fits, while one of 7 wraps. The second test holds
    // only once the line has a word, so an overlong word is placed as it is instead of leaving a
    // blank line before it.
    if (column + 1 + word > WIDTH && column > INDENT) {
      out += "\n" + std::string(INDENT - 1, ' ');
      column = INDENT - 1;
    }
    out += ' ';
    out.append(text, at, word);
    column += 1 + word;
    at = end + 1;
  }
  return out + "\n";
}

std::string usage() {
  return USAGE_LINE "\n"
         "Plays the group's member-list intro until a key is pressed: in a window\n"
         "where there is a display (Alt+Enter: full screen), else in the terminal.\n"
         "\n"
         "  --window           a window, or an error where there is no display\n"
         "  --terminal         the terminal on standard output, drawn as the\n"
         "                     terminal allows: kitty images, sixel, or cells\n" +
         option_line("--terminal=DRAWING", drawings(true)) +
         "  --hold-at N        play to frame N, then hold it until a key\n"
         "  --help             show this help and exit\n"
         "  --version          show the version and exit\n"
         "\n"
         "Other arguments are ignored.\n";
}

int unknown(const char* arg) {
  std::fprintf(stderr, "memberlist: unknown option %s; " USAGE_LINE "\n", arg);
  return bad_option;
}

int unknown_drawing(const char* arg) {
  std::fprintf(stderr, "memberlist: unknown option %s: DRAWING is %s; " USAGE_LINE "\n", arg,
               drawings(false).c_str());
  return bad_option;
}

bool frame_number(const char* text, uint32_t& out) {
  // Refuses a missing or empty argument, zero, signs and leading zeros.
  if (text == nullptr || *text < '1' || *text > '9') return false;
  uint64_t v = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    // Checked after each digit, so v is below 2^32 before the next multiplication and cannot
    // overflow 64 bits: 4294967295 passes, 4294967296 does not. On failure out keeps its value.
    if (v > UINT32_MAX) return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

// The command line, read before any window is opened: -1 to go on, else the
// status to end with.
int read_options(int argc, char** argv) {
  // Arguments take effect in order: the last display option decides display_wanted, and --help or
  // an error ends the reading at once.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help") {
      std::fputs(usage().c_str(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("memberlist " MEMBERLIST_VERSION);
      return 0;
    }
    if (arg == "--window") {
      display_wanted = display_choice::window;
    } else if (arg == "--terminal") {
      // rfind from position 0 is a prefix test; the prefix is 11 characters long.
      display_wanted = display_choice::terminal;
    } else if (arg.rfind("--terminal=", 0) == 0) {
      const std::string_view d = arg.substr(11);
      display_wanted = display_choice::terminal;
      // Shapes are looked up first, so a name in both tables would mean the shape.
      if (const term_shape_row* shape = term_shape_named(d)) {
        // A shape of cells, in the colours the terminal answers for.
        terminal_shape_forced = true;
        terminal_shape_wanted = shape->shape;
      } else if (const term_encoder_row* row = term_encoder_named(d)) {
        terminal_encoder_forced = true;
        terminal_encoder_wanted = row->encoder;
      } else {
        return unknown_drawing(argv[i]);
      }
    } else if (arg == "--hold-at") {
      uint32_t n = 0;
      // With nothing after --hold-at, frame_number gets a null pointer and refuses it.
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
