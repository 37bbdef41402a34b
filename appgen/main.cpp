#include "console.h"
#include "flow.h"

int main() {
  CONSOLE_START();
  APPGEN();
  HALT(0);
}
