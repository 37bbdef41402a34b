// The picture as a PNG image for the kitty graphics protocol: the 320x200
// indices with the DAC as the PNG's palette, placed over the layout's cells
// (the terminal scales it), replacing the image shown before.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"
#include "sent_picture.h"

struct kitty_state {
  term_layout layout;
  std::vector<uint8_t> png;
  sent_picture sent;
};

inline constexpr int KITTY_IMAGE_ID = 1;

void kitty_begin(kitty_state& s, const term_layout& layout);
// Appends the image; nothing when the picture is the one last sent. False when
// the PNG could not be made.
bool kitty_picture(kitty_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out);
// The frame as an indexed PNG (also what the tests decode).
bool indexed_png(const uint8_t* frame, const uint8_t* levels, std::vector<uint8_t>& png);
