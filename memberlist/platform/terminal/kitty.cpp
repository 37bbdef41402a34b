// The kitty graphics encoder: one indexed PNG a frame, base64 in chunks of
// 4096 bytes as the protocol asks, sent with the picture's id so that the
// new image replaces the old one in place.
#include "kitty.h"

#include <png.h>

#include <csetjmp>

#include "png_frame.h"

namespace {

constexpr size_t CHUNK = 4096;

// libpng's writer: appends to the vector it is given.
void append_png(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void flush_png(png_structp) {}

void base64(const uint8_t* p, size_t n, std::string& out) {
  static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = static_cast<uint32_t>(p[i]) << 16 | static_cast<uint32_t>(p[i + 1]) << 8 | p[i + 2];
    out.push_back(table[v >> 18]);
    out.push_back(table[(v >> 12) & 63]);
    out.push_back(table[(v >> 6) & 63]);
    out.push_back(table[v & 63]);
  }
  if (i < n) {
    uint32_t v = static_cast<uint32_t>(p[i]) << 16;
    if (i + 1 < n) v |= static_cast<uint32_t>(p[i + 1]) << 8;
    out.push_back(table[v >> 18]);
    out.push_back(table[(v >> 12) & 63]);
    out.push_back(i + 1 < n ? table[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
}

}  // namespace

bool indexed_png(const uint8_t* frame, const uint8_t* levels, std::vector<uint8_t>& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_png, flush_png);
  // Speed before size: a frame a refresh, and the picture compresses well anyway.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_frame_header(png, info, levels);
  png_write_info(png, info);
  for (int y = 0; y < 200; ++y) png_write_row(png, const_cast<png_bytep>(frame + 320 * y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void kitty_begin(kitty_state& s, const term_layout& layout) {
  s.layout = layout;
  picture_forget(s.sent);
}

bool kitty_picture(kitty_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out) {
  if (picture_unchanged(s.sent, frame, levels)) return true;
  if (!indexed_png(frame, levels, s.png)) return false;
  std::string data;
  base64(s.png.data(), s.png.size(), data);
  const term_layout& l = s.layout;
  out += "\x1b[" + std::to_string(l.row + 1) + ";" + std::to_string(l.col + 1) + "H";
  for (size_t at = 0; at < data.size(); at += CHUNK) {
    const size_t n = std::min(CHUNK, data.size() - at);
    const bool more = at + n < data.size();
    out += "\x1b_G";
    if (at == 0) {
      // Transmit and show, quietly, over cols x rows cells, the cursor left where it is.
      out += "a=T,f=100,q=2,C=1,i=" + std::to_string(KITTY_IMAGE_ID) + ",p=1,c=" + std::to_string(l.cols) +
             ",r=" + std::to_string(l.rows) + ",";
    }
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, n);
    out += "\x1b\\";
  }
  picture_sent(s.sent, frame, levels);
  return true;
}
