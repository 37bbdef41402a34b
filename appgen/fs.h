// The application file: the line writer FS, bare line ends, the I/O check
// and the three layouts, all writing to KEPYRAPP.
#pragma once

#include "answers.h"

void OPEN_APPLICATION(const char* name);  // create or truncate, then check
void FS(ANSWER X);                        // one line: each character checked, then CR LF
void LINE_END();                          // an empty line
void CLOSE_APPLICATION();

void WRITE_ARTIST();
void WRITE_COURIER();
void WRITE_DISTSITE();

// Stops the program with the run-time error report if the last file
// operation failed; operation names it in the report ("write", "close" ...).
void IOCHECK(const char* operation);
[[noreturn]] void RUNTIME_ERROR(int number, const char* operation);
