// Showing the window's pixels on an X11 display in one request a refresh:
// the picture lives in shared memory, and what changed goes out as one image
// put clipped to the changed rectangles. Each rectangle as a request of its
// own, as SDL's window surface sends them, costs the server more than the
// pixels it copies. A present asks the server to say when it is done (a
// completion event) instead of waiting for it, so no refresh waits on a
// round trip, and an image is drawn into only once the server has read it:
// the next picture goes into the image shown last, which holds the picture
// on view, or while the server is still reading that one, into a second. Without shared memory (a display
// on another machine) or off X11 there is none of this, and the window
// surface serves instead.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "geometry.h"

// Whether the window is on an X11 display whose shared memory we can use.
bool x11_present_open(SDL_Window* window);
// The pixels of a w x h picture (pitch in pixels) to draw the next picture
// into, and where each colour goes in them: an image the server has
// finished reading, the one shown last where it can. `image` says which of
// the two it is (0 or 1); `fresh`,
// that both were made anew (the size changed) and hold nothing yet. Null
// when they could not be had, and then never again.
uint32_t* x11_present_pixels(int w, int h, int& pitch, int& r_shift, int& g_shift, int& b_shift, int& image,
                             bool& fresh);
// Shows the rectangles given out of the image last handed out, which must
// not overlap and come in bands (as changed_tiles makes them); the whole
// picture when `whole`. Returns once the request is sent: that image is not
// handed out again before the server has copied it. Nothing shown, and the
// same image handed out next, when there are no rectangles and not `whole`.
void x11_present_show(const std::vector<picture_rect>& rects, bool whole);
// How many times the second image was handed out, the server still reading
// the one shown last; and how many times an image was handed out only after
// waiting for the server to finish reading it (both were still being read).
uint64_t x11_present_others();
uint64_t x11_present_waits();
void x11_present_close();
