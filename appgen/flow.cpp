#include "flow.h"

#include <cstring>

#include "console.h"
#include "fields.h"
#include "forms.h"
#include "fs.h"
#include "screens.h"

// The kinds of application: the selection's answer, the form's screen image
// and the file the application goes to.
enum FORM_NAME { ARTIST_FORM, COURIER_FORM, DISTSITE_FORM };

struct APPLICATION_KIND {
  const char* CHOICE_NAME;
  FORM_NAME FORM;
  const unsigned char* IMAGE;
  const char* FILE_NAME;
};

static const APPLICATION_KIND KINDS[] = {
    {"1", ARTIST_FORM, ARTSCREEN, "artist.app"},
    {"2", COURIER_FORM, COURSCREEN, "courier.app"},
    {"3", DISTSITE_FORM, DISTSCREEN, "distsite.app"},
};

static const char NO_APPLICATION[] = "4";

// A screen shows whole: one copy, nothing cleared first, the cursor left alone.
static void SHOW(const unsigned char* image) { std::memcpy(SCREEN, image, SCREEN_LENGTH); }

static const APPLICATION_KIND* KIND_CHOSEN(const ANSWER& choice) {
  for (const APPLICATION_KIND& kind : KINDS)
    if (EQUALS(choice, kind.CHOICE_NAME)) return &kind;
  return nullptr;
}

static void FILL_IN(FORM_NAME form) {
  switch (form) {
    case ARTIST_FORM: ARTIST(); break;
    case COURIER_FORM: COURIER(); break;
    case DISTSITE_FORM: DISTSITE(); break;
  }
}

static void WRITE_APPLICATION(FORM_NAME form) {
  switch (form) {
    case ARTIST_FORM: WRITE_ARTIST(); break;
    case COURIER_FORM: WRITE_COURIER(); break;
    case DISTSITE_FORM: WRITE_DISTSITE(); break;
  }
}

void APPGEN() {
  SHOW(INTROSCREEN);
  GOTOXY(21, 12);
  WAIT_KEY();
  CLRSCR();

  // A wrong answer is not reported: the redrawn image wipes it out.
  const APPLICATION_KIND* kind;
  do {
    SHOW(SELECTSCREEN);
    GOTOXY(45, 20);
    READ_ANSWER(CHOICE);
    kind = KIND_CHOSEN(CHOICE);
  } while (!kind && !EQUALS(CHOICE, NO_APPLICATION));

  CLRSCR();
  if (!kind) {
    WRITELN("What!? You're not going to apply!? Oh well...");
    return;
  }

  SHOW(kind->IMAGE);
  FILL_IN(kind->FORM);

  // The file is opened only now, so a break during the form leaves any
  // earlier file untouched, and no signal may cut the writing short.
  HOLD_SIGNALS();
  OPEN_APPLICATION(kind->FILE_NAME);
  WRITE_APPLICATION(kind->FORM);
  CLOSE_APPLICATION();
  RELEASE_SIGNALS();

  SHOW(FINALSCREEN);
}

const char* APPLICATION_FILE(int kind) {
  return kind >= 0 && kind < static_cast<int>(sizeof KINDS / sizeof KINDS[0]) ? KINDS[kind].FILE_NAME : nullptr;
}
