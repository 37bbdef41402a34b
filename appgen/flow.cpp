#include "flow.h"

#include <cstring>

#include "console.h"
#include "fields.h"
#include "forms.h"
#include "fs.h"
#include "screens.h"

// A screen shows whole: one copy, nothing cleared first, the cursor left alone.
static void SHOW(const unsigned char* image) { std::memcpy(SCREEN, image, SCREEN_LENGTH); }

static bool VALID_CHOICE(const ANSWER& choice) {
  return EQUALS(choice, "1") || EQUALS(choice, "2") || EQUALS(choice, "3") || EQUALS(choice, "4");
}

void APPGEN() {
  SHOW(INTROSCREEN);
  GOTOXY(21, 12);
  WAIT_KEY();
  CLRSCR();

  // A wrong answer is not reported: the redrawn image wipes it out.
  do {
    SHOW(SELECTSCREEN);
    GOTOXY(45, 20);
    READ_ANSWER(CHOICE);
  } while (!VALID_CHOICE(CHOICE));

  if (EQUALS(CHOICE, "4")) {
    CLRSCR();
    WRITELN("What!? You're not going to apply!? Oh well...");
    return;
  }

  CLRSCR();
  if (EQUALS(CHOICE, "1")) {
    SHOW(ARTSCREEN);
    ARTIST();
  } else if (EQUALS(CHOICE, "2")) {
    SHOW(COURSCREEN);
    COURIER();
  } else {
    SHOW(DISTSCREEN);
    DISTSITE();
  }

  // The file is opened only now, so a break during the form leaves any
  // earlier file untouched, and no signal may cut the writing short.
  HOLD_SIGNALS();
  if (EQUALS(CHOICE, "1")) {
    OPEN_APPLICATION("artist.app");
    WRITE_ARTIST();
  } else if (EQUALS(CHOICE, "2")) {
    OPEN_APPLICATION("courier.app");
    WRITE_COURIER();
  } else {
    OPEN_APPLICATION("distsite.app");
    WRITE_DISTSITE();
  }
  CLOSE_APPLICATION();
  RELEASE_SIGNALS();

  SHOW(FINALSCREEN);
}
