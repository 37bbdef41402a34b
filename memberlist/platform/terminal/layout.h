// Where the 320x200 picture goes in a terminal, and which source pixel each
// picture pixel the terminal shows takes. The picture keeps the 4:3 of the
// display it was made for, whatever the terminal's cells are shaped like.
#pragma once
#include <cstdint>
#include <vector>

#include "encoders.h"

struct term_size {
  int cols = 80;
  int rows = 24;
  int cell_w = 0;  // pixels; 0 when the terminal did not say
  int cell_h = 0;
  // The largest sixel image the terminal takes; 0 when it did not say.
  int graphic_w = 0;
  int graphic_h = 0;
};

// The source pixels one sent column or row covers.
struct term_cover {
  int first, count;  // the source pixels it touches
  int at;            // where their weights start in the weights list
};

struct term_layout {
  term_encoder encoder = term_encoder::cells;
  term_shape shape = term_shape::halves;  // for the cell encoders
  int col = 0;  // top-left cell of the picture, from 0
  int row = 0;
  int cols = 0;  // cells it covers
  int rows = 0;
  int px_w = 0;  // the picture's pixels as sent: cells x their parts for the cell encoders,
  int px_h = 0;  // the image's size for sixel, 320x200 for kitty (scaled by the terminal)
  int cell_w = 0;  // the terminal's cell in pixels, 0 when it did not say
  int cell_h = 0;
  std::vector<uint16_t> col_src;  // per sent column: the source column it shows
  std::vector<uint16_t> row_src;  // per sent row: the source row it shows
  // Per sent column and row, the source pixels it covers and how much of each
  // (in the weights list) where the picture is smaller than the frame, which
  // need not begin or end on a pixel's edge; else the one it shows, of weight 1.
  std::vector<term_cover> col_cover, row_cover;
  std::vector<int> col_weight, row_weight;
};

// The cell shape assumed when the terminal does not tell: twice as tall as wide.
inline constexpr int ASSUMED_CELL_W = 10;
inline constexpr int ASSUMED_CELL_H = 20;
// Cell parts beyond the picture's own 320 columns would only repeat pixels.
inline constexpr int MAX_CELL_PIXELS = 320;

term_layout plan_picture(term_encoder encoder, const term_size& size, term_shape shape = term_shape::halves);
// Nearest source pixel for each of n picture pixels across src source pixels.
void nearest_map(int src, int n, std::vector<uint16_t>& out);
// The source pixels each of n picture pixels covers across src.
void cover_map(int src, int n, const std::vector<uint16_t>& nearest, std::vector<uint16_t>& from,
               std::vector<uint16_t>& to);
