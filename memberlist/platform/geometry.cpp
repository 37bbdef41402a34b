#include "geometry.h"

#include <algorithm>

picture_rect default_window(int usable_w, int usable_h) {
  const int n = std::max(1, std::min(usable_w / 320, usable_h / 240));
  return {0, 0, 320 * n, 240 * n};
}

picture_rect fit_picture(int drawable_w, int drawable_h) {
  int w = drawable_w;
  int h = drawable_h;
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
  const int wanted = (picture_h + 199) / 200;
  return std::max(1, std::min(wanted, max_texture / 320));
}
