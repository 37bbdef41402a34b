#include "fields.h"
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
static const FIELD ANSI_YEARS = {35, 12, &YRSANSI, RANGE, "ANSi experience: ", "1", AT_LEAST, "99", " years"};
static const FIELD ANSI_GROUP = {20, 14, &ANSIGROUP, LABELLED, "Currently a member of: "};

static const FIELD VGA_YEARS = {74, 5, &YRSVGA, RANGE, "VGA experience: ", "0", GREATER_THAN, "99", " years"};
static const FIELD VGA_GROUP = {59, 7, &VGAGROUP, LABELLED, "Currently a member of: "};

static const FIELD CODER[] = {
    {74, 11, &YRSPROGRAM, LABELLED, "Programming experience: ", nullptr, AT_LEAST, nullptr, " years"},
    {61, 12, &LANG, LABELLED, "Languages: "},
};
static const FIELD CODER_GROUP = {59, 14, &LOADERGROUP, LABELLED, "Currently a member of: "};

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

void ARTIST() {
  ASK(PERSONAL);

  YES_NO_FIELD(23, 11, ANSI);
  if (IS_YES(ANSI)) {
    ASK(ANSI_YEARS);
    YES_NO_FIELD(37, 13, GROUP1);
    if (IS_YES(GROUP1))
      ASK(ANSI_GROUP);
    else
      CLEAR_ANSWER(ANSIGROUP);
  }

  YES_NO_FIELD(61, 4, VGA);
  if (IS_YES(VGA)) {
    ASK(VGA_YEARS);
    YES_NO_FIELD(76, 6, GROUP2);
    if (IS_YES(GROUP2))
      ASK(VGA_GROUP);
    else
      CLEAR_ANSWER(VGAGROUP);
  }

  // The coder block clears its answers on a declined position instead.
  YES_NO_FIELD(67, 10, LOADER);
  if (IS_YES(LOADER)) {
    ASK(CODER);
    YES_NO_FIELD(76, 13, GROUP3);
    if (IS_YES(GROUP3)) ASK(CODER_GROUP);
  } else {
    CLEAR_ANSWER(YRSPROGRAM);
    CLEAR_ANSWER(LANG);
    CLEAR_ANSWER(LOADERGROUP);
  }

  ASK(REFERENCES);
  ASK(REASONS);
}
