#include "png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// A new file beside the frame's name, ".frame-NNNNN.png." and six random
// letters, created exclusively: whatever stands at a name is never opened.
int create_beside(const std::string& path, std::string* temporary) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getentropy(random, sizeof random) != 0) return -1;
    std::string suffix;
    for (unsigned char r : random) suffix += letters[r % (sizeof letters - 1)];
    *temporary = dir + "." + name + "." + suffix;
    const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

// Written whole to a new file, synced, then renamed over the frame's name:
// a frame on disk is always a whole one, and a link or FIFO planted at the
// name is replaced, never written through.
std::string write_frame_png(const std::string& path, const uint8_t* pixels, const uint8_t* dac) {
  std::string temporary;
  const int fd = create_beside(path, &temporary);
  if (fd < 0) return path + ": " + std::strerror(errno);
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    unlink(temporary.c_str());
    return path + ": " + std::strerror(error);
  }
  std::string why;
  const bool encoded = encode(file, pixels, dac, &why);
  const bool written = std::fflush(file) == 0 && !std::ferror(file) && fsync(fd) == 0;
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;
  const int close_errno = errno;
  const bool renamed = encoded && written && closed && std::rename(temporary.c_str(), path.c_str()) == 0;
  const int rename_errno = errno;
  if (renamed) return {};
  // No partial frame is left behind.
  unlink(temporary.c_str());
  if (!encoded) return path + ": " + (why.empty() ? "cannot encode" : why);
  if (!written) return path + ": " + std::strerror(write_errno);
  return path + ": " + std::strerror(closed ? rename_errno : close_errno);
}
