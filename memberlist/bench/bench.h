// The figures memberlist-bench prints, one procedure per table.
#pragma once
#include <cstdint>

void composition_figures();
// The last frame composition_figures showed, a frame of the scroll.
const uint8_t* composed_frame();
void conversion_figures(const uint8_t* frame);
// `runs` runs of `seconds` each at two window sizes; false when the display
// or the programs could not be run.
bool realtime_figures(int runs, int seconds);
