// The field kinds every form is made of: the cursor is put on a box, one
// console line is read, and the answer is checked, labelled or stored raw.
#pragma once

#include <cstddef>

#include "answers.h"

// How a range field's answer is held against its lower bound.
enum LOWER_TEST { AT_LEAST, GREATER_THAN };

// Byte-wise order of two texts: <0, 0 or >0. No number is parsed.
int TEXT_ORDER(const unsigned char* a, int a_length, const unsigned char* b, int b_length);
bool IN_RANGE(const ANSWER& answer, const char* lower, LOWER_TEST test, const char* upper);

void READ_ANSWER(ANSWER& answer);  // one console line, as typed
void FREE_TEXT_FIELD(int column, int row, ANSWER& answer);
void RANGE_FIELD(int column, int row, ANSWER& answer, const char* lower, LOWER_TEST test,
                 const char* upper);
void YES_NO_FIELD(int column, int row, unsigned char& answer);
void LABELLED_ANSWER(ANSWER& answer, const char* label, const char* suffix = nullptr);
void CLEAR_ANSWER(ANSWER& answer);
bool IS_YES(unsigned char answer);  // only y and Y: n, N and an unasked 0 are no

// One line of a form's field table. RAW fields keep the typed text alone;
// LABELLED and RANGE fields get the label (and suffix, if any) once accepted;
// a YES_NO field keeps the first character of a y/n answer in its letter.
enum FIELD_KIND { RAW, LABELLED, RANGE, YES_NO };

struct FIELD {
  int COLUMN, ROW;
  ANSWER* ANSWER_SLOT;
  FIELD_KIND KIND;
  const char* LABEL = nullptr;
  const char* LOWER = nullptr;
  LOWER_TEST TEST_KIND = AT_LEAST;
  const char* UPPER = nullptr;
  const char* SUFFIX = nullptr;
  unsigned char* LETTER = nullptr;
};

constexpr FIELD YES_NO_QUESTION(int column, int row, unsigned char& letter) {
  FIELD field{column, row, nullptr, YES_NO};
  field.LETTER = &letter;
  return field;
}

void ASK(const FIELD& field);
template <size_t N>
void ASK(const FIELD (&fields)[N]) {
  for (const FIELD& field : fields) ASK(field);
}
