/*
 * Puts the cursor on a box, reads a console line and turns it into a stored answer. ASK picks the
 * reader by field kind; range and y/n fields repeat until the answer passes, and labels are added
 * only after that. Ranges are compared as bytes, not as numbers.
 */
#include "fields.h"

#include <cstring>

#include "console.h"

// The first differing byte decides, so "10" sorts before "9"; if one text begins the other, the
// shorter comes first.
int TEXT_ORDER(const unsigned char* a, int a_length, const unsigned char* b, int b_length) {
  int common = a_length < b_length ? a_length : b_length;
  for (int i = 0; i < common; i++)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return a_length - b_length;
}

static int ORDER(const ANSWER& answer, const char* bound) {
  return TEXT_ORDER(answer.TEXT, answer.LENGTH, reinterpret_cast<const unsigned char*>(bound),
                    static_cast<int>(std::strlen(bound)));
}

bool IN_RANGE(const ANSWER& answer, const char* lower, LOWER_TEST test, const char* upper) {
  int against_lower = ORDER(answer, lower);
  // The test affects only the lower bound; the upper one is always inclusive.
  if (test == AT_LEAST ? against_lower < 0 : against_lower <= 0) return false;
  return ORDER(answer, upper) <= 0;
}

void READ_ANSWER(ANSWER& answer) {
  unsigned char line[CONSOLE_LINE_MAX];
  int length = READLN(line);
  // Console reads carry no error of their own; the break ends the program inside READLN.
  ASSIGN(answer, line, length);
}

void FREE_TEXT_FIELD(int column, int row, ANSWER& answer) {
  GOTOXY(column, row);
  READ_ANSWER(answer);
}

// A refused answer is asked again at the same box, silently, typed over the old echo.
void RANGE_FIELD(int column, int row, ANSWER& answer, const char* lower, LOWER_TEST test,
                 const char* upper) {
  do {
    FREE_TEXT_FIELD(column, row, answer);
  } while (!IN_RANGE(answer, lower, test, upper));
}

static bool YES_OR_NO(unsigned char answer) {
  return answer == 'y' || answer == 'Y' || answer == 'n' || answer == 'N';
}

void YES_NO_FIELD(int column, int row, unsigned char& answer) {
  ANSWER line;
  do {
    FREE_TEXT_FIELD(column, row, line);
    // An empty line has no first character to take. "yes" is kept as 'y', in the case typed.
    if (line.LENGTH > 0) answer = line.TEXT[0];
  } while (line.LENGTH == 0 || !YES_OR_NO(line.TEXT[0]));
}

bool IS_YES(unsigned char answer) { return answer == 'y' || answer == 'Y'; }

void LABELLED_ANSWER(ANSWER& answer, const char* label, const char* suffix) {
  // Built in a separate text because the answer is itself the source of the part after the label.
  ANSWER text = LITERAL(label);
  APPEND(text, answer.TEXT, answer.LENGTH);
  if (suffix) APPEND(text, suffix);
  answer = text;
}

void CLEAR_ANSWER(ANSWER& answer) { answer.LENGTH = 0; }

void ASK(const FIELD& field) {
  // Handled first, since YES_NO_QUESTION leaves ANSWER_SLOT null.
  if (field.KIND == YES_NO) {
    YES_NO_FIELD(field.COLUMN, field.ROW, *field.LETTER);
    return;
  }
  if (field.KIND == RANGE)
    RANGE_FIELD(field.COLUMN, field.ROW, *field.ANSWER_SLOT, field.LOWER, field.TEST_KIND, field.UPPER);
  else
    FREE_TEXT_FIELD(field.COLUMN, field.ROW, *field.ANSWER_SLOT);
  // Must follow the range check, which would otherwise compare the label's letters with the
  // bounds.
  if (field.KIND != RAW) LABELLED_ANSWER(*field.ANSWER_SLOT, field.LABEL, field.SUFFIX);
}
