// The peer for the terminal painter: the same 80x25 cell images shown
// through ncurses on TERM=xterm-256color, its output kept in a file so
// every byte it sends can be counted and read back.
#pragma once

#include <string>

#include <cstdio>

// The terminal ncurses is told it drives, as appgen's painter has its modes.
enum NCURSES_TERM {
  NCURSES_XTERM,   // xterm-256color: 16 colours
  NCURSES_ANSI,    // ansi: 8 colours, bright foregrounds as bold
  NCURSES_DIRECT,  // xterm-direct: the VGA's colours as 24-bit
};

// newterm on an 80x25 terminal of that type, colour pairs set up. Output
// goes to terminal when given (the paints then return nothing), else to a file.
void NCURSES_OPEN(FILE* terminal = nullptr, NCURSES_TERM term = NCURSES_XTERM);
// Shows cells (character and attribute, row by row) with the cursor at
// column, row (1-based); returns the bytes this update sent.
std::string NCURSES_PAINT(const unsigned char* cells, int column, int row);
std::string NCURSES_CLOSE();  // endwin: what it sends to hand the terminal back; delscreen
void NCURSES_WAIT_KEY();      // one key, as a curses program waits for it
