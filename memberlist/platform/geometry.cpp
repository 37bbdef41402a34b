/*
 * Whole-number arithmetic that places the 4:3 picture in a window and picks its first enlargement.
 */
#include "geometry.h"

#include <algorithm>

picture_rect place_window(picture_rect usable, window_frame frame) {
  const int free_w = std::max(1, usable.w - frame.left - frame.right);
  const int free_h = std::max(1, usable.h - frame.top - frame.bottom);
  // The tighter side decides: 1920x1040 free gives min(6, 4) = 4, so 1280x960; at 0 fit_picture
  // takes over.
  const int n = std::min(free_w / 320, free_h / 240);
  picture_rect r = n > 0 ? picture_rect{0, 0, 320 * n, 240 * n} : fit_picture(free_w, free_h);
  r.x = usable.x + frame.left + (free_w - r.w) / 2;
  r.y = usable.y + frame.top + (free_h - r.h) / 2;
  return r;
}

picture_rect default_window(int usable_w, int usable_h) {
  const picture_rect r = place_window({0, 0, usable_w, usable_h}, {0, 0, 0, 0});
  return {0, 0, r.w, r.h};
}

picture_rect fit_picture(int drawable_w, int drawable_h) {
  int w = drawable_w;
  int h = drawable_h;
  // For 1920x1080, 5760 > 4320, so w = 4321 / 3 = 1440 and x = 240.
  if (w * 3 > h * 4) {
    w = (h * 4 + 1) / 3;  // bars left and right
  } else {
    h = (w * 3 + 2) / 4;  // bars above and below
  }
  w = std::min(w, drawable_w);
  h = std::min(h, drawable_h);
  return {(drawable_w - w) / 2, (drawable_h - h) / 2, w, h};
}

int sharp_scale(int picture_h, int max_texture) {
  // Rounded up: height 960 gives 5, so 1000 rows shrink to 960.
  const int wanted = (picture_h + 199) / 200;
  return std::max(1, std::min(wanted, max_texture / 320));
}
