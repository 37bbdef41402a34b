/*
 * Works out, for test scripts, what to type into each form. The shortest accepted answers are
 * found by running the form itself against in-memory keys, one field further each run, and looking
 * up in its tables the field at which it stopped. Those answers are cached per form and turned
 * into key strings or expected screen echoes, while scripted examples are laid over the tables
 * directly. The search resets the shared in-memory terminal and the global answers, so answers a
 * test needs must be set after the first request for a form's least answers.
 */
#include "form_scripts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "memory.h"

// Text answers are emptied by length alone; their old bytes stay in place.
void RESET_ANSWERS() {
  for (ANSWER* answer : ALL_TEXT_ANSWERS) answer->LENGTH = 0;
  for (unsigned char* letter : ALL_LETTER_ANSWERS) *letter = 0;
}

constexpr size_t FORM_COUNT = 3;

const std::vector<ANSWER_NAME>& ANSWER_NAMES() {
#define NAMED(NAME) {#NAME, &NAME},
  static const std::vector<ANSWER_NAME> names = {TEXT_ANSWERS(NAMED)};
#undef NAMED
  return names;
}

// Made on first use: the program's tables are other files' constants, and a
// test's own table of cases may ask for them while it is being made.
static const FORM_DATA (&FORMS())[FORM_COUNT] {
  // The order here fixes each form's slot in the cache of LEAST_ANSWERS.
  static const FORM_DATA forms[FORM_COUNT] = {
      {"1", ARTIST, ARTIST_TABLES, ARTIST_LAYOUT},
      {"2", COURIER, COURIER_TABLES, COURIER_LAYOUT},
      {"3", DISTSITE, DISTSITE_TABLES, DISTSITE_LAYOUT},
  };
  return forms;
}

const FORM_DATA& FORM_DATA_OF(const char* choice) {
  for (const FORM_DATA& form : FORMS())
    if (std::strcmp(form.choice, choice) == 0) return form;
  ADD_FAILURE() << "no form for the choice " << choice;
  // The failure is already recorded; the first form only gives the caller a valid reference to go
  // on with.
  return FORMS()[0];
}

// A range's lowest answer in the byte order its test uses: above "0" is "00".
std::string LEAST_ANSWER(const FIELD& field) {
  switch (field.KIND) {
    case RAW:
    case LABELLED: return "";
    case RANGE: return field.TEST_KIND == AT_LEAST ? field.LOWER : std::string(field.LOWER) + "0";
    case YES_NO: return "n";
  }
  return "";
}

const FIELD* FIELD_AT(FIELD_TABLES tables, int column, int row) {
  for (const std::span<const FIELD> table : tables)
    for (const FIELD& field : table)
      if (field.COLUMN == column && field.ROW == row) return &field;
  return nullptr;
}

// An empty line still yields its Enter: "n" and "" become "n\r\r".
static std::string KEYS_OF(const std::vector<std::string>& lines) {
  std::string keys;
  for (const std::string& line : lines) (keys += line) += '\r';
  return keys;
}

// Each run goes one field further: the keys run out where the next field
// is asked, and that field's least answer is added.
static std::vector<std::string> FIND_LEAST_ANSWERS(const FORM_DATA& form) {
  std::vector<std::string> lines;
  // With no answers the first run stops at the first field, with one at the second, so a form of n
  // fields takes n + 1 runs. The bound ends the search if a form keeps asking.
  for (int fields = 0; fields < 1000; ++fields) {
    // Each run replays from the start, so nothing of the previous one may remain.
    MEMORY_RESET();
    RESET_ANSWERS();
    MEMORY_KEYS(KEYS_OF(lines));
    try {
      form.fill_in();
      // The form returned without running out of keys: every field it asks has its answer.
      break;
    } catch (const PROGRAM_END&) {
    }
    // The last position read is where the keys ran out, hence the field still unanswered.
    const std::pair<int, int> at = MEMORY_READ_POSITIONS().back();
    const FIELD* field = FIELD_AT(form.tables, at.first, at.second);
    if (!field) {
      ADD_FAILURE() << "form " << form.choice << " reads a line at column " << at.first << ", row " << at.second
                    << ", where its tables have no field";
      break;
    }
    lines.push_back(LEAST_ANSWER(*field));
  }
  MEMORY_RESET();
  RESET_ANSWERS();
  return lines;
}

const std::vector<std::string>& LEAST_ANSWERS(const FORM_DATA& form) {
  static std::vector<std::string> found[FORM_COUNT];
  static bool done[FORM_COUNT] = {};
  // The slot comes from the address, so form must be an element of FORMS(), not a copy.
  const size_t at = static_cast<size_t>(&form - FORMS());
  // A separate flag lets even an empty result count as found, so a failed search isn't repeated.
  if (!done[at]) found[at] = FIND_LEAST_ANSWERS(form);
  done[at] = true;
  return found[at];
}

std::string LEAST_KEYS(const FORM_DATA& form) { return KEYS_OF(LEAST_ANSWERS(form)); }

// Only forms of one table are asked in table order, so a field's place in
// the walk is its place in the table.
static std::span<const FIELD> ONE_TABLE(const FORM_DATA& form) {
  EXPECT_EQ(form.tables.size(), 1u) << "form " << form.choice << " is not one table";
  return form.tables.front();
}

std::vector<STEP> LEAST_ECHO(const FORM_DATA& form) {
  std::vector<STEP> echo;
  const std::span<const FIELD> table = ONE_TABLE(form);
  const std::vector<std::string>& least = LEAST_ANSWERS(form);
  // The walk may have stopped early with fewer answers than the table has fields.
  for (size_t i = 0; i < table.size() && i < least.size(); ++i)
    if (!least[i].empty()) echo.push_back({table[i].COLUMN, table[i].ROW, least[i]});
  return echo;
}

std::vector<STEP> TABLE_STEPS(const FORM_DATA& form, const std::vector<EXAMPLE>& examples) {
  std::vector<STEP> steps;
  for (const FIELD& field : ONE_TABLE(form)) {
    // A field no example names keeps its least answer; if several name it, the last wins.
    std::string typed = LEAST_ANSWER(field);
    for (const EXAMPLE& example : examples)
      if (example.answer == field.ANSWER_SLOT) typed = example.typed;
    steps.push_back({field.COLUMN, field.ROW, typed});
  }
  return steps;
}

// Counts on across tables: after a first table of 3 fields, the second field of the next has index
// 4.
size_t FIELD_INDEX(const FORM_DATA& form, const ANSWER& answer) {
  size_t index = 0;
  for (const std::span<const FIELD> table : form.tables)
    for (const FIELD& field : table) {
      if (field.ANSWER_SLOT == &answer) return index;
      ++index;
    }
  ADD_FAILURE() << "form " << form.choice << " asks no field for that answer";
  return 0;
}

// Conditional parts count only while their answer is yes, so the result depends on the answers at
// the time of the call.
size_t LAYOUT_LINES(LAYOUT layout) {
  size_t lines = 0;
  for (const LAYOUT_PART& part : layout)
    if (!part.ONLY_IF || IS_YES(*part.ONLY_IF)) lines += part.LINES.size();
  return lines;
}

std::vector<STEP> COURIER_STEPS() {
  // The list's order doesn't matter, since steps follow the table. An empty example such as OTHER3
  // still replaces the least answer.
  return TABLE_STEPS(COURIER_DATA(),
                     {{&HANDLE, "Ace"}, {&NAME, "Al Bo"}, {&VOICE, "555-0101"}, {&DATA, "555-0102"},
                      {&LOCATION, "Town, ST 11111"}, {&MODEM, "14400"}, {&GROUPAFF, "None yet"},
                      {&YRSBBS, "4"}, {&YRSCOMP, "10"},
                      {&USER1, "u1"}, {&USER2, "u2"}, {&USER3, "u3"}, {&USER4, "u4"}, {&USER5, "u5"},
                      {&BBSREF1, "b1"}, {&SYSOP1, "s1"}, {&BBSNUM1, "111"},
                      {&BBSREF2, "b2"}, {&SYSOP2, "s2"}, {&BBSNUM2, "222"},
                      {&BBSREF3, "b3"}, {&SYSOP3, "s3"}, {&BBSNUM3, "333"},
                      {&BBSREF4, "b4"}, {&SYSOP4, "s4"}, {&BBSNUM4, "444"},
                      {&BBSREF5, "b5"}, {&SYSOP5, "s5"}, {&BBSNUM5, "555"},
                      {&OTHER1, "r1"}, {&OTHER2, "r2"}, {&OTHER3, ""}, {&OTHER4, "r4 "}});
}

std::vector<STEP> DISTSITE_STEPS() {
  return TABLE_STEPS(DISTSITE_DATA(),
                     {{&HANDLE, "Ace"}, {&NAME, "Al Bo"}, {&VOICE, "555-0101"}, {&DATA, "555-0102"},
                      {&LOCATION, "Town, ST 11111"}, {&MODEM, "14400"}, {&YRSBBS, "99"}, {&YRSCOMP, "0"},
                      {&BBSNAME, "The Board"}, {&BBSNUM, "555-0123"}, {&YRSUP, "2"}, {&MEGS, "123456"},
                      {&GROUPAFF, "Crew"}, {&SOFTWARE, "SomeBBS"}, {&NETS, "Net1, Net2"}, {&USERS, "10000"},
                      {&LDUSERS, "100"},
                      {&USER1, "u1"}, {&USER2, "u2"}, {&USER3, "u3"}, {&USER4, "u4"}, {&USER5, "u5"},
                      {&USER6, "u6"}, {&USER7, "u7"}, {&USER8, "u8"}, {&USER9, "u9"}, {&USER10, "u10"},
                      {&OWNCOUR, "maybe"}, {&OTHER1, "r1"}, {&OTHER2, ""}, {&OTHER3, "r3"}, {&OTHER4, "r4"}});
}
