// Which display device memberlist plays on, the window or the terminal on
// standard output; display.cpp is the program's device (device.h) and hands
// every call to the one it opened.
#pragma once

enum class display_choice {
  automatic,  // the window where there is a display; else the terminal, if standard output is one
  window,
  terminal,
};

extern display_choice display_wanted;  // set before the intro starts
