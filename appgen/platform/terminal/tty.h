// Between the terminal device's parts (start and end in terminal.cpp, raw
// mode, input, output, size, signals) and the door's connection, which
// drives the same terminal for a caller (appgen/door/caller.h).
#pragma once

#include <signal.h>
#include <sys/ioctl.h>

#include "paint.h"

// terminal.cpp: what the device talks to and what it shows.
extern int IN, OUT;                        // the keys' descriptor, the screen's
extern PAINTMODE MODE;                     // how the terminal is painted
extern PAINTSHADOW SHADOW;                 // what the terminal shows
extern const unsigned char* SHOWN_SCREEN;  // display memory as of the console's last show
extern int CURSOR_COLUMN, CURSOR_ROW;      // and its cursor
long long NOW_MS();                        // the monotonic clock; safe inside a handler

// raw_mode.cpp
extern bool INPUT_TTY;  // stdin is a terminal whose settings we changed
void TTY_RAW_START();   // its settings kept as found, then raw input

// output.cpp
extern bool OUT_SOCKET;                       // the screen is a socket, written without blocking
extern volatile sig_atomic_t OUTPUT_LOST;     // the output is closed: the end, as of the input
extern volatile sig_atomic_t PAINTING;        // the shadow is being changed
void WRITE_RAW(const char* bytes, int length);  // as they are; safe inside a handler
void WRITE_ALL(const char* bytes, int length);  // as the connection needs them; safe inside a handler
void SHOW_NOW();                              // the last show painted, terminal signals held

// input.cpp
extern bool SHOW_PENDING;  // a show waits for the keys already waiting
extern int WAKE_PIPE[2];   // written by TTY_WAKE, watched by every wait
void TTY_INPUT_START();    // the decoder, the wake-up pipe, a closed input noticed
bool TTY_INPUT_WAITING();  // keys or bytes read but not yet taken
void TTY_DRAIN_WAKE();     // the wake-ups taken

// size.cpp
extern volatile sig_atomic_t TOO_SMALL;  // the terminal cannot hold 80x25
bool TERMINAL_SIZE(struct winsize& size);  // columns and rows, 0 when unknown
void ASK_FOR_ROOM();                     // too small at start: asks to become 80x25
void CHECK_SIZE();                       // the size taken again, then a full paint or the notice
void HANDLE_FLAGS();                     // settles what the signals asked for

// Set by the handlers, settled by the key wait and the next show.
extern volatile sig_atomic_t TTY_GOT_BREAK, TTY_GOT_WINCH, TTY_GOT_CONT;
extern volatile sig_atomic_t TTY_GOT_HANGUP;  // a door's caller hung up

void TTY_WAKE();                       // ends a key wait; safe inside a handler
void TTY_HAND_BACK(bool paint_first);  // the terminal as found; safe inside a handler
void TTY_SET_RAW();                    // raw input again, after a stop
bool TTY_FOREGROUND();                 // ours is the terminal's foreground group (or no terminal); safe inside a handler
void TTY_PUT_SIZE_BACK();              // the size the terminal had, if we asked for 80x25; safe inside a handler

sigset_t TTY_SIGNALS();                // the signals that concern the terminal
void TTY_CATCH_SIGNALS();              // every handler in place, at start

// The door's side (appgen/door), called by the parts above.
bool TTY_DOOR();                       // the caller is a door's: a hang-up is a break
void TTY_LOG_END(int status, int sig); // a door's last line in the host's log
void TTY_DOOR_WRITING(bool done);      // the application file is being written (false), is written (true)
