// memberlist in a browser page: there is no command line, so the intro just
// starts, on the page's canvas (platform/web); the page's own address takes
// the place of options (?hold=N).
#include "intro.h"
#include "vga.h"

int main() {
  try {
    return intro_main();
  } catch (const intro_exit& e) {
    return e.status;
  }
}
