// memberlist in a browser page: there is no command line, so the intro just
// starts, on the page's canvas (platform/web); the page's own address takes
// the place of options (?hold=N holds as --hold-at N does).
#include <emscripten.h>

#include "intro.h"
#include "vga.h"
#include "vga_state.h"

EM_JS(int, page_hold_at, (), { return Module.page.hold_at(); });

int main() {
  const int hold = page_hold_at();
  if (hold > 0) vga_hold_at(static_cast<uint32_t>(hold));
  try {
    return intro_main();
  } catch (const intro_exit& e) {
    return e.status;
  }
}
