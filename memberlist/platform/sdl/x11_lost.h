// Losing the X server or the window: one line of our own and status 1,
// instead of Xlib's report of the request that failed.
#pragma once

// Takes over Xlib's handlers for a lost connection and for a failed request
// on the display SDL opened.
void x11_watch(const char* display);
