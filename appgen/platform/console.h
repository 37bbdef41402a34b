// The text console appgen runs on: 80x25 colour text display memory,
// a cursor, key input and the console line input. The program's code
// talks to the console only through these procedures.
#pragma once

inline constexpr int SCREEN_WIDTH = 80;
inline constexpr int SCREEN_DEPTH = 25;
inline constexpr int SCREEN_LENGTH = SCREEN_WIDTH * SCREEN_DEPTH * 2;
inline constexpr int CONSOLE_LINE_MAX = 126;  // characters a console line holds

// Cells row by row, character (code page 437) then attribute. Writing here
// changes the screen; the console sends the change at its next operation.
typedef unsigned char SCREENTYPE[SCREEN_LENGTH];
extern SCREENTYPE SCREEN;

// The attribute echoed characters and cleared cells get (light grey on black).
extern unsigned char TEXTATTR;

void CONSOLE_START();              // 80x25 colour text mode, ready for use
void GOTOXY(int column, int row);  // 1-based, column first
int WHEREX();
int WHEREY();
void CLRSCR();                     // blanks in TEXTATTR, cursor to 1,1
void WAIT_KEY();                   // one key, no echo; an extended key counts whole
int READLN(unsigned char line[CONSOLE_LINE_MAX]);  // console line input; returns the length
void WRITELN(const char* text);    // text at the cursor in TEXTATTR, then a line end

// Writing the application file must not be cut short by a signal.
void HOLD_SIGNALS();
void RELEASE_SIGNALS();

[[noreturn]] void HALT(int status);  // ends the program, console restored

// Display memory all zero, cursor at 1,1, TEXTATTR 07h, no earlier line to
// recall: the state of a fresh machine. Tests start from it.
void CONSOLE_RESET();
