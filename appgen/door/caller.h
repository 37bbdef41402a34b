// The door's connection to its caller, over the terminal device: a socket
// or the host's terminal, a raw telnet stream or not, the caller's rows,
// the clocks that let a caller go, and the last screen held for a key.
// The terminal device calls these where a door differs from a terminal.
#pragma once

#include "door_link.h"

// connection.cpp
extern bool DOOR_SESSION;               // a door's caller, not a local terminal
extern bool CALLER_GONE;                // the connection's input ended or failed
extern DOORLINK DOOR_LINK;
extern const char* volatile END_REASON; // why a door ended, for its last line in the log; nullptr while it runs
void DOOR_START();                      // the connection's set-up, before the first paint
void DOOR_ROWS(int rows);               // the caller's rows
// Takes the telnet commands out of what came from the caller; returns the
// data bytes' count.
int TELNET_RECEIVE(unsigned char* bytes, int count);

// clocks.cpp
void DOOR_START_CLOCKS();  // the time left on the board and the idle time, from now
int DOOR_WAIT_MS();        // until the caller is let go, -1 never
int DOOR_TIMER_MS();       // until the warning's next change, -1 none
bool DOOR_TIME_UP();       // the caller is let go now, told why
void DOOR_KEYS_CAME();     // the caller typed: the idle time again, the warning off
void DOOR_CLOCKS_TICK();   // the warning shown or taken off when its time came

// ending.cpp
bool DOOR_HOLD_LAST_SCREEN();  // the last screen until a key; false when not held
void DOOR_LINGER();            // a moment for the host to pass on the last bytes
