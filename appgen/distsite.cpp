/*
 * Asks a distribution site's questions from one table: the personal lines, the board's details,
 * ten users, the courier question and four free lines. Row order is asking order, whatever the
 * boxes' places on the screen. Slots such as GROUPAFF and USER1 also serve the courier form, here
 * under other labels, so one run can hold just one form's answers.
 */
#include "forms.h"

// The own-courier question takes any answer: it is free text, not yes/no.
static const FIELD DISTSITE_FIELDS[] = {
    {11, 4, &HANDLE, LABELLED, "Handle: "},
    {14, 5, &NAME, LABELLED, "Real name: "},
    {10, 6, &VOICE, LABELLED, "Voice #: "},
    {10, 7, &DATA, LABELLED, "Data #: "},
    {19, 8, &LOCATION, LABELLED, "City/State/Zip: "},
    {20, 9, &MODEM, LABELLED, "Modem: "},
    {36, 6, &YRSBBS, RANGE, "Years BBSing: ", "0", AT_LEAST, "99"},
    {36, 7, &YRSCOMP, RANGE, "Years computing: ", "0", AT_LEAST, "99"},
    {15, 11, &BBSNAME, LABELLED, "Board name: "},
    {11, 12, &BBSNUM, LABELLED, "Board number: "},
    {17, 13, &YRSUP, RANGE, "Years up: ", "0", AT_LEAST, "99"},
    {33, 13, &MEGS, RANGE, "Total meggage: ", "0", AT_LEAST, "99999"},
    {11, 14, &GROUPAFF, LABELLED, "Group affiliation: "},
    {13, 15, &SOFTWARE, LABELLED, "BBS software: "},
    {9, 16, &NETS, LABELLED, "BBS nets: "},
    {18, 17, &USERS, RANGE, "Total # of users: ", "0", AT_LEAST, "9999"},
    {35, 17, &LDUSERS, RANGE, "Percent of LD users: ", "0", AT_LEAST, "99"},
    {43, 5, &USER1, LABELLED, "Best user #1: "},
    {43, 6, &USER2, LABELLED, "Best user #2: "},
    {43, 7, &USER3, LABELLED, "Best user #3: "},
    {43, 8, &USER4, LABELLED, "Best user #4: "},
    {43, 9, &USER5, LABELLED, "Best user #5: "},
    {43, 10, &USER6, LABELLED, "Best user #6: "},
    {43, 11, &USER7, LABELLED, "Best user #7: "},
    {43, 12, &USER8, LABELLED, "Best user #8: "},
    {43, 13, &USER9, LABELLED, "Best user #9: "},
    {43, 14, &USER10, LABELLED, "Best user #10: "},
    {74, 17, &OWNCOUR, LABELLED, "Can supply own courier?: "},
    {4, 20, &OTHER1, RAW},
    {4, 21, &OTHER2, RAW},
    {4, 22, &OTHER3, RAW},
    {4, 23, &OTHER4, RAW},
};

// One entry, as this form has no part that is asked conditionally.
static const std::span<const FIELD> TABLES[] = {DISTSITE_FIELDS};
const FIELD_TABLES DISTSITE_TABLES = TABLES;

// Returns only when each RANGE row has an accepted answer; an empty line sorts below "0" and is
// asked again.
void DISTSITE() { ASK(DISTSITE_FIELDS); }
