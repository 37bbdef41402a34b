// One shown frame as an 8-bit indexed PNG.
#pragma once
#include <cstdint>
#include <string>

// Writes 320x200 palette indices with the 256 DAC entries (6-bit levels) as
// PLTE and the 5:6 pixel aspect in pHYs, through a new file renamed over
// path once complete. Returns an empty string, or why the file could not be
// written (and then nothing is left, and what stood at path stays).
std::string write_frame_png(const std::string& path, const uint8_t* pixels, const uint8_t* dac);
