// memberlist: the member-list intro in an SDL2 window.
#include "intro.h"
#include "vga.h"

int main() {
  try {
    return intro_main();
  } catch (const intro_exit& e) {
    return e.status;
  }
}
