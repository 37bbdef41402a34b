// What the tests type and count, taken from the program's own tables: each
// form's fields (where they stand, what kind they are) and each kind's file
// layout. Only the expected file text and screen cells stay written out in
// the tests, apart from the code.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "artist_run.h"
#include "forms.h"
#include "fs.h"

// Every answer back to empty, every letter to 0: the store of a fresh start.
void RESET_ANSWERS();

// Every text answer with its name, for a test's messages.
struct ANSWER_NAME {
  const char* name;
  const ANSWER* answer;
};
const std::vector<ANSWER_NAME>& ANSWER_NAMES();

// A form as the tests drive it: its procedure, its fields and its layout.
struct FORM_DATA {
  const char* choice;  // the selection's answer
  void (*fill_in)();
  FIELD_TABLES tables;
  LAYOUT layout;
};
const FORM_DATA& FORM_DATA_OF(const char* choice);
inline const FORM_DATA& ARTIST_DATA() { return FORM_DATA_OF("1"); }
inline const FORM_DATA& COURIER_DATA() { return FORM_DATA_OF("2"); }
inline const FORM_DATA& DISTSITE_DATA() { return FORM_DATA_OF("3"); }

// The least a field takes: nothing, a range's lowest answer, or "n".
std::string LEAST_ANSWER(const FIELD& field);
const FIELD* FIELD_AT(FIELD_TABLES tables, int column, int row);  // nullptr: no field there

// The fewest answers that take a form through, every position declined:
// the form is run on the in-memory backend, and wherever it asks it gets
// the least that field takes, until it returns. The first call for a form
// leaves that backend and the store reset: make it before scripting a run.
const std::vector<std::string>& LEAST_ANSWERS(const FORM_DATA& form);
std::string LEAST_KEYS(const FORM_DATA& form);  // the same, each line ended by Enter
// The least answers that are not empty, where their fields stand: what they
// leave on the screen.
std::vector<STEP> LEAST_ECHO(const FORM_DATA& form);

// An example answer for one field.
struct EXAMPLE {
  const ANSWER* answer;
  const char* typed;
};
// A form of one table walked through: each field where it stands with its
// example answer, the least it takes where the examples have none.
std::vector<STEP> TABLE_STEPS(const FORM_DATA& form, const std::vector<EXAMPLE>& examples);

// Where a field of the form comes in its tables' order (fails the test when
// the form has no field for that answer).
size_t FIELD_INDEX(const FORM_DATA& form, const ANSWER& answer);

// The lines the layout writes with the letters as they stand now.
size_t LAYOUT_LINES(LAYOUT layout);

// The courier and distribution site applications the tests type: the
// example answers at their fields' boxes.
std::vector<STEP> COURIER_STEPS();
std::vector<STEP> DISTSITE_STEPS();
