// The picture as sixel images at the layout's pixel size, the frame's own
// palette indices as colour registers (nothing to quantise). Once the
// terminal shows a picture, only the text rows that changed are sent again,
// each run of them as an image of its own over the old one; that needs the
// terminal's cell size, so without it the whole picture goes every time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"
#include "sent_picture.h"

struct sixel_state {
  term_layout layout;
  sent_picture sent;  // what the terminal shows
  // Scratch, kept so that a frame allocates nothing.
  std::vector<uint16_t> run_src;  // per run of picture columns showing one source column: that column
  std::vector<uint32_t> run_x;    // and its first picture column (one more entry: the end)
  std::vector<uint32_t> entries;  // a band's (colour, run, bits), sorted by colour
  std::vector<uint32_t> sorted;
};

void sixel_begin(sixel_state& s, const term_layout& layout);
// Appends to `out` the cursor moves and images that make the terminal, which
// shows s.sent, show `frame` through `levels`; nothing when it shows it already.
void sixel_encode(sixel_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out);
// The terminal shows `frame` through `levels` now.
void sixel_shown(sixel_state& s, const uint8_t* frame, const uint8_t* levels);
// Both: encode, then take it as shown.
void sixel_picture(sixel_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out);
