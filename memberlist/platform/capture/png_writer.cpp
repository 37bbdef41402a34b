#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "png_frame.h"

namespace {

void on_png_error(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Everything that may longjmp is kept here, with no objects that need
// destroying on the way out.
bool encode(FILE* file, const uint8_t* pixels, const uint8_t* dac, std::string* why) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, why, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_frame_header(png, info, dac);
  // A pixel is 5 wide to 6 tall: 6 pixels per unit across, 5 down.
  png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int y = 0; y < 200; ++y) png_write_row(png, pixels + y * 320);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string write_frame_png(const std::string& path, const uint8_t* pixels, const uint8_t* dac) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return path + ": " + std::strerror(errno);
  std::string why;
  const bool encoded = encode(file, pixels, dac, &why);
  const bool written = std::fflush(file) == 0 && !std::ferror(file);
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;
  const int close_errno = errno;
  if (encoded && written && closed) return {};
  // No partial frame is left behind.
  std::remove(path.c_str());
  if (!encoded) return path + ": " + (why.empty() ? "cannot encode" : why);
  return path + ": " + std::strerror(written ? close_errno : write_errno);
}
