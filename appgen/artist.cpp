/*
 * Describes the artist application form as tables of fields and runs its dialogue. ARTIST asks the
 * personal data first, then the ANSi, VGA and coder blocks, then references and reasons. In each
 * block a yes/no answer, stored in a single-character global, decides whether the follow-up fields
 * are asked. Fields that depend on such an answer stand alone so that ARTIST can skip them, while
 * unconditional runs share an array.
 */
#include "forms.h"

static const FIELD PERSONAL[] = {
    {11, 4, &HANDLE, LABELLED, "Handle: "},
    {14, 5, &NAME, LABELLED, "Real name: "},
    {10, 6, &VOICE, LABELLED, "Voice #: "},
    {10, 7, &DATA, LABELLED, "Data #: "},
    {19, 8, &LOCATION, LABELLED, "City/State/Zip: "},
    {20, 9, &MODEM, LABELLED, "Modem: "},
    {36, 6, &YRSBBS, RANGE, "Years BBSing: ", "0", AT_LEAST, "99"},
    {36, 7, &YRSCOMP, RANGE, "Years computing: ", "0", AT_LEAST, "99"},
};

// The three position blocks test their years differently: ANSi from "1",
// VGA above "0", the coder's years not at all.
static const FIELD ANSI_QUESTION = YES_NO_QUESTION(23, 11, ANSI);
static const FIELD ANSI_YEARS = {35, 12, &YRSANSI, RANGE, "ANSi experience: ", "1", AT_LEAST, "99", " years"};
static const FIELD ANSI_GROUP_QUESTION = YES_NO_QUESTION(37, 13, GROUP1);
static const FIELD ANSI_GROUP = {20, 14, &ANSIGROUP, LABELLED, "Currently a member of: "};

static const FIELD VGA_QUESTION = YES_NO_QUESTION(61, 4, VGA);
static const FIELD VGA_YEARS = {74, 5, &YRSVGA, RANGE, "VGA experience: ", "0", GREATER_THAN, "99", " years"};
static const FIELD VGA_GROUP_QUESTION = YES_NO_QUESTION(76, 6, GROUP2);
static const FIELD VGA_GROUP = {59, 7, &VGAGROUP, LABELLED, "Currently a member of: "};

static const FIELD CODER_QUESTION = YES_NO_QUESTION(67, 10, LOADER);
// Both fields follow from the same yes, so one ASK covers them; the years have no bounds here.
static const FIELD CODER[] = {
    {74, 11, &YRSPROGRAM, LABELLED, "Programming experience: ", nullptr, AT_LEAST, nullptr, " years"},
    {61, 12, &LANG, LABELLED, "Languages: "},
};
static const FIELD CODER_GROUP_QUESTION = YES_NO_QUESTION(76, 13, GROUP3);
static const FIELD CODER_GROUP = {59, 14, &LOADERGROUP, LABELLED, "Currently a member of: "};

// The first board is completed before the second, whose fields sit 39 columns further right: 15
// becomes 54, 10 becomes 49, 35 becomes 74.
static const FIELD REFERENCES[] = {
    {15, 17, &BBSREF1, LABELLED, "BBS Ref #1: "},
    {10, 18, &SYSOP1, LABELLED, "SysOp: "},
    {35, 18, &BBSNUM1, LABELLED, "Area Code: "},
    {54, 17, &BBSREF2, LABELLED, "BBS Ref #2: "},
    {49, 18, &SYSOP2, LABELLED, "SysOp: "},
    {74, 18, &BBSNUM2, LABELLED, "Area Code: "},
};

static const FIELD REASONS[] = {
    {4, 21, &OTHER1, RAW},
    {4, 22, &OTHER2, RAW},
    {4, 23, &OTHER3, RAW},
    {4, 24, &OTHER4, RAW},
};

// The form's fields in asking order, whatever the branches skip. Lone fields are wrapped as spans
// of one to sit beside the arrays; a field added to ARTIST needs its entry here too.
static const std::span<const FIELD> TABLES[] = {
    PERSONAL,
    {&ANSI_QUESTION, 1}, {&ANSI_YEARS, 1}, {&ANSI_GROUP_QUESTION, 1}, {&ANSI_GROUP, 1},
    {&VGA_QUESTION, 1}, {&VGA_YEARS, 1}, {&VGA_GROUP_QUESTION, 1}, {&VGA_GROUP, 1},
    {&CODER_QUESTION, 1}, CODER, {&CODER_GROUP_QUESTION, 1}, {&CODER_GROUP, 1},
    REFERENCES, REASONS,
};
const FIELD_TABLES ARTIST_TABLES = TABLES;

void ARTIST() {
  ASK(PERSONAL);

  ASK(ANSI_QUESTION);
  if (IS_YES(ANSI)) {
    ASK(ANSI_YEARS);
    ASK(ANSI_GROUP_QUESTION);
    // Without a group the name is emptied, so text from an earlier pass cannot remain.
    if (IS_YES(GROUP1))
      ASK(ANSI_GROUP);
    else
      CLEAR_ANSWER(ANSIGROUP);
  }

  ASK(VGA_QUESTION);
  if (IS_YES(VGA)) {
    ASK(VGA_YEARS);
    ASK(VGA_GROUP_QUESTION);
    if (IS_YES(GROUP2))
      ASK(VGA_GROUP);
    else
      CLEAR_ANSWER(VGAGROUP);
  }

  // The coder block clears its answers on a declined position instead.
  ASK(CODER_QUESTION);
  if (IS_YES(LOADER)) {
    ASK(CODER);
    ASK(CODER_GROUP_QUESTION);
    if (IS_YES(GROUP3)) ASK(CODER_GROUP);
  } else {
    CLEAR_ANSWER(YRSPROGRAM);
    CLEAR_ANSWER(LANG);
    CLEAR_ANSWER(LOADERGROUP);
  }

  ASK(REFERENCES);
  ASK(REASONS);
}
