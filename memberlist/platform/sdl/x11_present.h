// Showing the window's pixels on an X11 display in one request a refresh:
// the picture lives in shared memory, and what changed goes out as one image
// put clipped to the changed rectangles. Each rectangle as a request of its
// own, as SDL's window surface sends them, costs the server more than the
// pixels it copies. Without shared memory (a display on another machine) or
// off X11 there is none of this, and the window surface serves instead.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "geometry.h"

// Whether the window is on an X11 display whose shared memory we can use.
bool x11_present_open(SDL_Window* window);
// The pixels of a w x h picture (pitch in pixels) and where each colour
// goes in them, made again when the size changed; null when they could not
// be had, and then never again.
uint32_t* x11_present_pixels(int w, int h, int& pitch, int& r_shift, int& g_shift, int& b_shift);
// Shows the rectangles given, which must not overlap and come in bands (as
// changed_tiles makes them); the whole picture when `whole`. Returns once
// the server has copied them, so the pixels may be written again.
void x11_present_show(const std::vector<picture_rect>& rects, bool whole);
void x11_present_close();
