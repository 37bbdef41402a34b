// The application file: the line writer FS, bare line ends, the I/O check
// and the three layouts, all writing to KEPYRAPP.
#pragma once

#include <span>

#include "answers.h"

void OPEN_APPLICATION(const char* name);  // create or truncate, then check
void FS(ANSWER X);                        // one line: each character checked, then CR LF
void LINE_END();                          // an empty line
void CLOSE_APPLICATION();

// One line of a layout: a title, an answer, or (neither) an empty line.
struct LAYOUT_LINE {
  const char* TITLE_TEXT;
  const ANSWER* ANSWER_SLOT;
};

// A layout is written part by part; a part with a letter goes in only when
// that letter's answer is yes.
struct LAYOUT_PART {
  std::span<const LAYOUT_LINE> LINES;
  const unsigned char* ONLY_IF = nullptr;
};
using LAYOUT = std::span<const LAYOUT_PART>;
extern const LAYOUT ARTIST_LAYOUT, COURIER_LAYOUT, DISTSITE_LAYOUT;

void WRITE_ARTIST();
void WRITE_COURIER();
void WRITE_DISTSITE();

// Stops the program with the run-time error report if the last file
// operation failed; operation names it in the report ("write", "close" ...).
void IOCHECK(const char* operation);
[[noreturn]] void RUNTIME_ERROR(int number, const char* operation);
