// Where the 320x200 picture goes in the window. It is shown at 4:3, each
// pixel 1.2 times as tall as wide, as a CRT showed mode 13h.
#pragma once

struct picture_rect {
  int x, y, w, h;
};

// How far a window manager's decorations reach out from each side of a
// window's inside.
struct window_frame {
  int top, left, bottom, right;
};

// The default window's inside, in desktop coordinates: the largest whole
// multiple of 320x240 that fits the desktop's usable area (what its panels
// leave) with the decorations around it, or where no multiple fits the
// largest 4:3 size that does; decorations included, centred in that area.
picture_rect place_window(picture_rect usable, window_frame frame);
// The size alone, for a desktop with no decorations.
picture_rect default_window(int usable_w, int usable_h);
// The largest 4:3 area in the middle of a drawable of the given size; the
// rest stays black.
picture_rect fit_picture(int drawable_w, int drawable_h);
// The whole multiple of 320x200 the picture is first enlarged to with nearest
// pixels, before the smooth pass to its final height: the smallest one at or
// above that height, so the smooth pass only shrinks, and within max_texture.
int sharp_scale(int picture_h, int max_texture);
