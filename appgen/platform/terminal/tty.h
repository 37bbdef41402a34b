// Between the terminal backend's two parts: the terminal itself (tty.cpp)
// and its signal handling (tty_signals.cpp).
#pragma once

#include <signal.h>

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

bool TTY_DOOR();                       // the caller is a door's: a hang-up is a break
void TTY_LOG_END(int status, int sig); // a door's last line in the host's log
void TTY_DOOR_WRITING(bool done);      // the application file is being written (false), is written (true)
