// The peer for start-up and waiting: the title screen shown by ncurses on
// the terminal it runs on, the cursor at its place, then one key awaited.
#include "ncurses_paint.h"
#include "screens.h"

int main() {
  NCURSES_OPEN(stdout);
  NCURSES_PAINT(INTROSCREEN, 21, 12);
  NCURSES_WAIT_KEY();
  NCURSES_CLOSE();
}
