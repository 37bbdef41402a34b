// What comes back from the terminal: key presses mixed with the answers to
// the queries the terminal device sends. A pure parser over the bytes read
// so far; the caller keeps what is not yet complete for the next read.
#pragma once
#include <cstddef>
#include <cstdint>

enum class term_input {
  incomplete,          // the start of a sequence: wait for more bytes
  key,                 // a key press (or anything not known as an answer)
  device_attributes,   // CSI ? Ps ; ... c (primary device attributes)
  kitty_graphics,      // APC G ... ; message ST
  cell_size,           // CSI 6 ; height ; width t
  text_area_size,      // CSI 4 ; height ; width t
  status_report,       // CSI Ps n, the answer to CSI 5 n
  graphics_attributes, // CSI ? item ; status ; values S (XTSMGRAPHICS)
  palette_colour,      // OSC 4 ; index ; colour ST: params index, the colour's offset and length
  cursor_position,     // CSI row ; column R, only when one is awaited
  other_answer,        // a string answer (DCS, OSC, APC) of no interest here
};

inline constexpr int TERM_MAX_PARAMS = 16;

struct term_answer {
  term_input kind = term_input::incomplete;
  size_t length = 0;  // bytes it takes from the front of the input
  int params[TERM_MAX_PARAMS] = {};
  int count = 0;      // parameters read (the others are 0)
  bool ok = false;    // kitty_graphics: the message is "OK"; palette_colour: a colour was given
  int id = 0;         // kitty_graphics: its i= key
};

// The first thing at the front of the n bytes at p. A lone ESC is
// incomplete: the caller takes it as a key when nothing follows soon. A
// cursor position report looks like a function key with modifiers (Shift+F3
// is CSI 1 ; 2 R), so it is one only while the caller awaits one.
term_answer parse_term_input(const uint8_t* p, size_t n, bool cursor_awaited = false);

// Device attributes list 4 when the terminal draws sixel graphics.
bool attributes_have_sixel(const term_answer& a);
