// Each encoder's procedures, picked by one switch on the encoder so that the
// compiler names any encoder left out. Every encoder's state is kept in one
// term_encoding, which the device and the bench each hold.
#pragma once
#include <cstdint>
#include <string>

#include "cells.h"
#include "kitty.h"
#include "layout.h"
#include "sixels.h"

struct term_encoding {
  term_encoder encoder = term_encoder::cells;
  cells_state cells;
  sixel_state sixel;
  kitty_state kitty;
};

// Starts over with the layout's encoder at the layout (new or re-planned):
// the next picture is drawn whole.
void encoder_begin(term_encoding& e, const term_layout& layout);
// Appends what makes the terminal show `frame` through `levels` and takes it
// as shown; false when it could not be made (out of memory).
bool encoder_picture(term_encoding& e, const uint8_t* frame, const uint8_t* levels, std::string& out);
// Whether the encoder makes a picture apart from taking it as shown, so that
// it can make it on the encoding thread: then encoder_make, and
// encoder_shown once the picture has gone out.
bool encoder_threadable(term_encoder encoder);
void encoder_make(term_encoding& e, const uint8_t* frame, const uint8_t* levels, std::string& out);
void encoder_shown(term_encoding& e, const uint8_t* frame, const uint8_t* levels);
