/*
 * Writes the finished application to KEPYRAPP from tables: a layout is a run of parts, a part a
 * run of lines, and a line points at a title or an answer. The tables are walked only when a
 * WRITE_ function runs, so the form must be filled in by then. OPEN_APPLICATION comes first, one
 * WRITE_ call next and CLOSE_APPLICATION last. Opening, writing and closing are each followed by
 * IOCHECK, which ends the program on an error, so nothing is written after a failure.
 */
#include "fs.h"

#include <cstdio>

#include "console.h"
#include "fields.h"
#include "flow.h"

// The number is both printed and used as the exit status: 5 during "write" on artist.app gives
// "Runtime error 005 at write artist.app." and status 5. A report longer than 159 characters is
// cut, not overrun.
void RUNTIME_ERROR(int number, const char* operation) {
  char report[160];
  std::snprintf(report, sizeof report, "Runtime error %03d at %s %s.", number, operation,
                KEPYRAPP.FILE_NAME ? KEPYRAPP.FILE_NAME : "");
  WRITELN(report);
  HALT(number);
}

void IOCHECK(const char* operation) {
  // Returns only when the last operation succeeded, so callers need no failure path of their own.
  if (IORESULT != 0) RUNTIME_ERROR(IORESULT, operation);
}

// New files an earlier run was killed in the middle of go first.
void OPEN_APPLICATION(const char* name) {
  // Goes through every kind's file, not just the one about to be written; kind 3 yields nullptr
  // and ends the loop.
  for (int kind = 0; APPLICATION_FILE(kind); ++kind) REMOVE_STALE_TEMPORARIES(APPLICATION_FILE(kind));
  REWRITE(KEPYRAPP, name);
  IOCHECK("open");
}

// An answer of length 0 skips the loop and still produces its line end.
void FS(ANSWER X) {
  for (int i = 0; i < X.LENGTH; i++) {
    WRITECHAR(KEPYRAPP, X.TEXT[i]);
    IOCHECK("write");
  }
  WRITELINEEND(KEPYRAPP);
  IOCHECK("write");
}

void LINE_END() {
  WRITELINEEND(KEPYRAPP);
  IOCHECK("write");
}

void CLOSE_APPLICATION() {
  CLOSE(KEPYRAPP);
  IOCHECK("close");
}

static constexpr LAYOUT_LINE TITLE(const char* text) { return {text, nullptr}; }
// Stores the answer's address, not its text, so a table built before the form is asked still
// writes what was typed.
static constexpr LAYOUT_LINE LINE(const ANSWER& answer) { return {nullptr, &answer}; }
static constexpr LAYOUT_LINE EMPTY = {nullptr, nullptr};

static void WRITE_LINES(std::span<const LAYOUT_LINE> lines) {
  for (const LAYOUT_LINE& line : lines) {
    // The title is tested first; a line with neither pointer falls through to the bare line end.
    if (line.TITLE_TEXT)
      FS(LITERAL(line.TITLE_TEXT));
    else if (line.ANSWER_SLOT)
      FS(*line.ANSWER_SLOT);
    else
      LINE_END();
  }
}

// The letter is read through its pointer at writing time, and a question never asked leaves 0,
// which drops the part.
static void WRITE_LAYOUT(LAYOUT layout) {
  for (const LAYOUT_PART& part : layout)
    if (!part.ONLY_IF || IS_YES(*part.ONLY_IF)) WRITE_LINES(part.LINES);
}

// Byte 249 is the bullet between the two halves of the group's name.
#define GROUP_NAME "KEP\xF9" "YR"

static const LAYOUT_LINE REASONS[] = {
    TITLE("---------- Reasons for wanting to join " GROUP_NAME),
    LINE(OTHER1), LINE(OTHER2), LINE(OTHER3), LINE(OTHER4),
};

static const LAYOUT_LINE ARTIST_HEAD[] = {
    TITLE("---------- " GROUP_NAME " Artist Application"),
    EMPTY,
    TITLE("---------- Personal info"),
    LINE(HANDLE), LINE(NAME), LINE(VOICE), LINE(DATA),
    LINE(LOCATION), LINE(MODEM), LINE(YRSBBS), LINE(YRSCOMP),
};

// The leading EMPTY belongs to the optional part, so a skipped section leaves no stray blank line
// behind.
static const LAYOUT_LINE ANSI_SECTION[] = {
    EMPTY,
    TITLE("---------- Applying for ANSi artist position"),
    LINE(YRSANSI), LINE(ANSIGROUP),
};

static const LAYOUT_LINE VGA_SECTION[] = {
    EMPTY,
    TITLE("---------- Applying for VGA artist position"),
    LINE(YRSVGA), LINE(VGAGROUP),
};

static const LAYOUT_LINE CODER_SECTION[] = {
    EMPTY,
    TITLE("---------- Applying for Coder/Programmer position"),
    LINE(LOADERGROUP), LINE(LANG), LINE(YRSPROGRAM),
};

static const LAYOUT_LINE ARTIST_REFERENCES[] = {
    EMPTY,
    TITLE("---------- References"),
    LINE(BBSREF1), LINE(SYSOP1), LINE(BBSNUM1),
    LINE(BBSREF2), LINE(SYSOP2), LINE(BBSNUM2),
};

static const LAYOUT_PART ARTIST_PARTS[] = {
    {ARTIST_HEAD},
    {ANSI_SECTION, &ANSI},
    {VGA_SECTION, &VGA},
    {CODER_SECTION, &LOADER},
    {ARTIST_REFERENCES},
    {REASONS},
};
// A LAYOUT only views its array, so the array has to be static to outlive it.
const LAYOUT ARTIST_LAYOUT = ARTIST_PARTS;

void WRITE_ARTIST() { WRITE_LAYOUT(ARTIST_LAYOUT); }

// The courier's own group affiliation follows the personal lines, so the
// answer the form collects is not lost.
static const LAYOUT_LINE COURIER_LINES[] = {
    TITLE("---------- " GROUP_NAME " Courier Application"),
    EMPTY,
    TITLE("---------- Personal info"),
    LINE(HANDLE), LINE(NAME), LINE(VOICE), LINE(DATA),
    LINE(LOCATION), LINE(MODEM), LINE(YRSBBS), LINE(YRSCOMP),
    LINE(GROUPAFF),
    EMPTY,
    TITLE("---------- References"),
    EMPTY,
    LINE(USER1), LINE(USER2), LINE(USER3), LINE(USER4), LINE(USER5),
    EMPTY,
    LINE(BBSREF1), LINE(SYSOP1), LINE(BBSNUM1),
    LINE(BBSREF2), LINE(SYSOP2), LINE(BBSNUM2),
    LINE(BBSREF3), LINE(SYSOP3), LINE(BBSNUM3),
    LINE(BBSREF4), LINE(SYSOP4), LINE(BBSNUM4),
    LINE(BBSREF5), LINE(SYSOP5), LINE(BBSNUM5),
};

static const LAYOUT_PART COURIER_PARTS[] = {{COURIER_LINES}, {REASONS}};
const LAYOUT COURIER_LAYOUT = COURIER_PARTS;

void WRITE_COURIER() { WRITE_LAYOUT(COURIER_LAYOUT); }

// The closing EMPTY separates this part from REASONS, which brings no blank line itself.
static const LAYOUT_LINE DISTSITE_LINES[] = {
    TITLE("---------- " GROUP_NAME " Distribution Site Application"),
    EMPTY,
    TITLE("---------- Personal info"),
    LINE(HANDLE), LINE(NAME), LINE(VOICE), LINE(DATA),
    LINE(LOCATION), LINE(MODEM), LINE(YRSBBS), LINE(YRSCOMP),
    EMPTY,
    TITLE("---------- BBS info"),
    LINE(BBSNAME), LINE(BBSNUM), LINE(YRSUP), LINE(MEGS), LINE(GROUPAFF),
    LINE(SOFTWARE), LINE(NETS), LINE(USERS), LINE(LDUSERS),
    LINE(USER1), LINE(USER2), LINE(USER3), LINE(USER4), LINE(USER5),
    LINE(USER6), LINE(USER7), LINE(USER8), LINE(USER9), LINE(USER10),
    LINE(OWNCOUR),
    EMPTY,
};

static const LAYOUT_PART DISTSITE_PARTS[] = {{DISTSITE_LINES}, {REASONS}};
const LAYOUT DISTSITE_LAYOUT = DISTSITE_PARTS;

void WRITE_DISTSITE() { WRITE_LAYOUT(DISTSITE_LAYOUT); }
