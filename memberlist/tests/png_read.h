// Reading back the indexed PNG files memberlist-capture writes.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

// A PNG file as read back.
struct png_file {
  // Stays false if the file cannot be opened or libpng reports an error; the other fields may then
  // be partly filled.
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<png_color> plte;
  bool has_phys = false;
  png_uint_32 phys_x = 0, phys_y = 0;
  // -1 means no pHYs chunk was read, as libpng's own unknown unit is 0.
  int phys_unit = -1;
  // Rows as libpng gives them, top first and without padding between them; at 8 bits an index,
  // pixel (x, y) is at y * width + x.
  std::vector<uint8_t> pixels;
};

// Holds nothing that needs destroying, as libpng may jump out of it.
inline bool decode_png(FILE* file, png_file* f) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error in any later call returns here with a nonzero value, so this has to come before
  // the first read.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  f->width = png_get_image_width(png, info);
  f->height = png_get_image_height(png, info);
  f->bit_depth = png_get_bit_depth(png, info);
  f->colour_type = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int n = 0;
  // Copied because the entries belong to `info`, which is destroyed below.
  if (png_get_PLTE(png, info, &plte, &n) != 0) f->plte.assign(plte, plte + n);
  f->has_phys = png_get_pHYs(png, info, &f->phys_x, &f->phys_y, &f->phys_unit) != 0;
  const size_t rowbytes = png_get_rowbytes(png, info);
  f->pixels.resize(rowbytes * f->height);
  for (png_uint_32 y = 0; y < f->height; ++y) png_read_row(png, f->pixels.data() + y * rowbytes, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

inline png_file read_png(const std::filesystem::path& path) {
  png_file f;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return f;
  f.ok = decode_png(file, &f);
  std::fclose(file);
  return f;
}

