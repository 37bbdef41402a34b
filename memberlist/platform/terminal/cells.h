// The picture as half-block cells: each cell shows two pixels, one above the
// other, as the upper half block in the foreground colour over the
// background colour. Only cells that look different from what the terminal
// shows are sent. With palette colours the terminal's 256 palette entries
// are set to the DAC's (OSC 4) and cells name entries, so a palette rotation
// costs palette updates only; with 24-bit colour every cell says its colour.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"

struct cells_state {
  term_layout layout;
  bool palette = true;           // cells as palette entries, else 24-bit colour
  std::vector<uint32_t> shown;   // per picture pixel: what the terminal shows (entry or colour)
  bool shown_valid = false;      // false: the terminal's screen is unknown, paint everything
  uint8_t programmed[768] = {};  // the terminal palette as set, 6-bit levels
  bool programmed_valid = false;
};

// Starts over with a layout (new or re-planned): the next frame paints the
// whole picture and, with palette colours, sets the whole palette.
void cells_begin(cells_state& s, const term_layout& layout, bool palette);
// Appends to `out` what makes the terminal show `frame` (64,000 palette
// indices) through `levels` (768 6-bit DAC levels).
void cells_encode(cells_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out);
