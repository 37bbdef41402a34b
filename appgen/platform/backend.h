// What the console needs from the machine it runs on. Three devices stand
// behind it, a folder each: the POSIX terminal (terminal/), the in-memory one
// for tests (memory/) and the browser's (web/); exactly one is linked into a
// program.
#pragma once

// Keys as the console sees them: 0..255 are character codes in code page 437
// (Enter 13, Backspace 8, Esc 27, Ctrl-A 1 ...); larger values are the rest.
inline constexpr int KEY_EXTENDED = 0x100;  // KEY_EXTENDED + scan code: a key with no character
inline constexpr int KEY_BREAK = 0x1000;    // Ctrl-C or an outside interrupt
inline constexpr int KEY_END = 0x1001;      // no more input: end of file or the terminal is gone

void BACKEND_START();
int BACKEND_KEY();       // waits for the next key
// Brings what is on view up to date: screen is the 4000 bytes of display
// memory (character, attribute per cell), column and row the 1-based cursor.
// A backend keeps nothing of the console but what it is handed here.
void BACKEND_SHOW(const unsigned char* screen, int column, int row);
void BACKEND_READ_START();  // a console line read begins at the cursor (a terminal ignores it)
void BACKEND_HOLD_SIGNALS();
void BACKEND_RELEASE_SIGNALS();
[[noreturn]] void BACKEND_EXIT(int status);  // console restored, program ended
