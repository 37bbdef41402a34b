/*
 * Asks the courier's questions in table order, each row giving a screen position, a slot in the
 * shared answer store, a field kind and usually a label. ASK leaves label and typed text together
 * in the slot, so the code that writes the application adds no labels of its own. The four RAW
 * rows keep just the typed text.
 */
#include "forms.h"

// The group affiliation is asked before the two years boxes beside it.
static const FIELD COURIER_FIELDS[] = {
    {11, 4, &HANDLE, LABELLED, "Handle: "},
    {14, 5, &NAME, LABELLED, "Real name: "},
    {10, 6, &VOICE, LABELLED, "Voice #: "},
    {10, 7, &DATA, LABELLED, "Data #: "},
    {19, 8, &LOCATION, LABELLED, "City/State/Zip: "},
    {20, 9, &MODEM, LABELLED, "Modem: "},
    {4, 11, &GROUPAFF, LABELLED, "Currently affiliated with: "},
    {36, 6, &YRSBBS, RANGE, "Years BBSing: ", "0", AT_LEAST, "99"},
    {36, 7, &YRSCOMP, RANGE, "Years computing: ", "0", AT_LEAST, "99"},
    {16, 13, &USER1, LABELLED, "User ref #1: "},
    {16, 14, &USER2, LABELLED, "User ref #2: "},
    {16, 15, &USER3, LABELLED, "User ref #3: "},
    {16, 16, &USER4, LABELLED, "User ref #4: "},
    {16, 17, &USER5, LABELLED, "User ref #5: "},
    {54, 4, &BBSREF1, LABELLED, "BBS Ref #1: "},
    {49, 5, &SYSOP1, LABELLED, "SysOp: "},
    {74, 5, &BBSNUM1, LABELLED, "Area Code: "},
    {54, 7, &BBSREF2, LABELLED, "BBS Ref #2: "},
    {49, 8, &SYSOP2, LABELLED, "SysOp: "},
    {74, 8, &BBSNUM2, LABELLED, "Area Code: "},
    {54, 10, &BBSREF3, LABELLED, "BBS Ref #3: "},
    {49, 11, &SYSOP3, LABELLED, "SysOp: "},
    {74, 11, &BBSNUM3, LABELLED, "Area Code: "},
    {54, 13, &BBSREF4, LABELLED, "BBS Ref #4: "},
    {49, 14, &SYSOP4, LABELLED, "SysOp: "},
    {74, 14, &BBSNUM4, LABELLED, "Area Code: "},
    {54, 16, &BBSREF5, LABELLED, "BBS Ref #5: "},
    {49, 17, &SYSOP5, LABELLED, "SysOp: "},
    {74, 17, &BBSNUM5, LABELLED, "Area Code: "},
    {4, 20, &OTHER1, RAW},
    {4, 21, &OTHER2, RAW},
    {4, 22, &OTHER3, RAW},
    {4, 23, &OTHER4, RAW},
};

// The spans only view the static array, so the tests see the same rows that are asked.
static const std::span<const FIELD> TABLES[] = {COURIER_FIELDS};
const FIELD_TABLES COURIER_TABLES = TABLES;

// The array form of ASK takes the row count from the table's type, so a new row needs no change
// here.
void COURIER() { ASK(COURIER_FIELDS); }
