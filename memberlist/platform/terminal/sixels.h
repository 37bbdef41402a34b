// The picture as a sixel image at the layout's pixel size, through libsixel,
// with the DAC as the image's 256 colour registers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"
#include "sent_picture.h"

struct sixel_state {
  term_layout layout;
  std::vector<uint8_t> scaled;  // px_w x px_h palette indices
  sent_picture sent;
};

void sixel_begin(sixel_state& s, const term_layout& layout);
// Appends the cursor move and the image; nothing when the picture is the one
// last sent. False when libsixel fails (out of memory).
bool sixel_picture(sixel_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out);
