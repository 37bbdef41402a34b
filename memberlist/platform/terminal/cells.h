// The picture as cells of block elements: each cell shows two pixels one
// above the other (halves), four (quadrants) or six (sextants), in two
// colours, foreground and background. Only cells that look different from what the terminal
// shows are sent. With palette colours the terminal's 256 palette entries
// are set to the DAC's (OSC 4) and cells name entries, so a palette rotation
// costs palette updates only, and only entries on screen are set; in 24-bit
// colour every cell says its colour; through a multiplexer or on a console
// each colour is the nearest the terminal has (256 or 16 fixed colours).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"

struct cells_state {
  term_layout layout;
  term_encoder colours = term_encoder::cells;  // which of the cell encoders
  bool palette = true;           // cells as palette entries set by OSC 4
  std::vector<uint8_t> picture;  // per picture pixel: the palette entry it shows now
  std::vector<uint32_t> shown;   // per picture pixel: what the terminal shows (entry or colour)
  std::vector<std::string> glyphs;  // per pattern of parts in the ink colour: the block element, UTF-8
  bool shown_valid = false;      // false: the terminal's screen is unknown, paint everything
  uint8_t programmed[768] = {};  // the terminal palette as set, 6-bit levels
  bool programmed_valid[256] = {};
  uint32_t named[256] = {};         // what a cell names for each entry, but in palette colours
  uint8_t named_levels[768] = {};   // the levels it was found for
  bool named_valid = false;
};

// Starts over with a layout (new or re-planned): the next frame paints the
// whole picture and, with palette colours, sets the whole palette.
void cells_begin(cells_state& s, const term_layout& layout, term_encoder colours);
// The picture's pixels as palette entries, each cell in at most two of the
// colours of the source pixels it covers where the picture is smaller than
// the frame; also what the tests read.
void cells_picture(const term_layout& l, const uint8_t* frame, const uint8_t* levels, std::vector<uint8_t>& out);
// The block element of a shape whose parts in `pattern` are ink.
uint32_t cell_glyph(term_shape shape, unsigned pattern);
// Appends to `out` what makes the terminal show `frame` (64,000 palette
// indices) through `levels` (768 6-bit DAC levels).
void cells_encode(cells_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out);
// The nearest of the 256-colour terminal's fixed colours (16-255) and of the
// console's 16 to a 24-bit colour.
uint8_t nearest_xterm256(uint32_t rgb);
uint8_t nearest_console16(uint32_t rgb);
// A console colour's 24-bit value, as the Linux console shows it by default.
uint32_t console16_rgb(uint8_t k);
// An xterm 256-colour entry's 24-bit value (16-255).
uint32_t xterm256_rgb(uint8_t k);
