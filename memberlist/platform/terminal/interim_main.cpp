// memberlist-terminal: the intro in the terminal, until the window and the
// terminal share one program. Options: --hold-at N, --terminal=ENCODER.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "intro.h"
#include "terminal.h"

extern uint32_t interim_hold_at;

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--hold-at" && i + 1 < argc) {
      interim_hold_at = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a.rfind("--terminal=", 0) == 0) {
      const std::string e = a.substr(11);
      terminal_encoder_forced = true;
      if (e == "cells") terminal_encoder_wanted = term_encoder::cells;
      else if (e == "cells-rgb") terminal_encoder_wanted = term_encoder::cells_rgb;
      else if (e == "sixel") terminal_encoder_wanted = term_encoder::sixel;
      else if (e == "kitty") terminal_encoder_wanted = term_encoder::kitty;
      else return 254;
    } else if (a != "--terminal") {
      return 254;
    }
  }
  return intro_main();
}
