// The sixel encoder. The picture is enlarged to the layout with nearest
// pixels and handed to libsixel as 8-bit palette indices, so libsixel does
// no colour reduction: the registers are the DAC's colours.
#include "sixels.h"

#include <sixel.h>

#include <cstring>

#include "dac.h"

namespace {

// libsixel's writer: appends to the string it is given.
int append_output(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return size;
}

}  // namespace

void sixel_begin(sixel_state& s, const term_layout& layout) {
  s.layout = layout;
  s.scaled.assign(static_cast<size_t>(layout.px_w) * static_cast<size_t>(layout.px_h), 0);
  picture_forget(s.sent);
}

bool sixel_picture(sixel_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out) {
  if (picture_unchanged(s.sent, frame, levels)) return true;
  const term_layout& l = s.layout;
  for (int y = 0; y < l.px_h; ++y) {
    const uint8_t* src = frame + static_cast<size_t>(l.row_src[static_cast<size_t>(y)]) * 320;
    uint8_t* dst = s.scaled.data() + static_cast<size_t>(y) * static_cast<size_t>(l.px_w);
    if (y > 0 && l.row_src[static_cast<size_t>(y)] == l.row_src[static_cast<size_t>(y - 1)]) {
      std::memcpy(dst, dst - l.px_w, static_cast<size_t>(l.px_w));
      continue;
    }
    for (int x = 0; x < l.px_w; ++x) dst[x] = src[l.col_src[static_cast<size_t>(x)]];
  }
  unsigned char colours[768];
  for (int i = 0; i < 768; ++i) colours[i] = dac_level_8bit(levels[i]);

  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, append_output, &out, nullptr))) return false;
  if (SIXEL_FAILED(sixel_dither_new(&dither, 256, nullptr))) {
    sixel_output_unref(output);
    return false;
  }
  sixel_dither_set_palette(dither, colours);
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  sixel_output_set_encode_policy(output, SIXEL_ENCODEPOLICY_FAST);
  // The image goes at the picture's top-left cell.
  out += "\x1b[" + std::to_string(l.row + 1) + ";" + std::to_string(l.col + 1) + "H";
  const bool ok = SIXEL_SUCCEEDED(sixel_encode(s.scaled.data(), l.px_w, l.px_h, 8, dither, output));
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (ok) {
    picture_sent(s.sent, frame, levels);
  }
  return ok;
}
