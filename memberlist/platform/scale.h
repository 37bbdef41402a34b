// The 320x200 picture as the window's 32-bit pixels, scaled in our own code so
// that presenting is a plain copy: the picture is enlarged with nearest pixels
// to a whole multiple, then smoothly (linear, pixel centres aligned) to the
// final 4:3 area. Both stages are folded into one tap per output column and
// row, so only pixels on a source pixel's edge are ever blended; the rest are
// the palette's colours exactly. Between refreshes only the parts of the
// picture that look different are written again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry.h"

inline constexpr int PICTURE_W = 320;
inline constexpr int PICTURE_H = 200;
// Changes are tracked per source row in blocks of this many columns.
inline constexpr int BLOCK_W = 16;
inline constexpr int BLOCKS = PICTURE_W / BLOCK_W;
inline constexpr uint32_t ALL_BLOCKS = (1u << BLOCKS) - 1;

// Where one output column or row takes its colour from: source pixel `first`,
// blended with `second` by weight/256 (weight 0: first alone, exactly).
struct scale_tap {
  uint16_t first;
  uint16_t second;
  uint16_t weight;
};

// An output column that blends two neighbouring source pixels: column `at`
// of the area takes source pixels first and first + 1, weighted weight/256.
struct scale_blend {
  uint16_t at;
  uint16_t first;
  uint16_t weight;
};

struct scale_plan {
  int dst_w = 0;
  int dst_h = 0;
  picture_rect area{0, 0, 0, 0};  // the picture inside the destination; black around it
  int factor = 0;                 // the whole multiple of the nearest stage
  std::vector<scale_tap> cols;    // area.w taps into a source row
  std::vector<scale_tap> rows;    // area.h taps into the source rows
  int repeat = 0;                 // k when each source pixel makes exactly k columns, unblended; else 0
  std::vector<uint16_t> col_source;      // per area column: the source pixel it copies when unblended
  std::vector<scale_blend> col_blends;   // the blended columns, left to right
  // The area's columns that use source block b: block_lo[b]..block_hi[b]-1,
  // and the first blended column among them.
  int block_lo[BLOCKS];
  int block_hi[BLOCKS];
  int block_blend[BLOCKS];
  // The area's columns that take source column x, alone or blended:
  // uses_lo[x]..uses_hi[x]-1, none when equal.
  int uses_lo[PICTURE_W];
  int uses_hi[PICTURE_W];
};

// A set of source columns, one bit each.
struct column_set {
  uint64_t words[(PICTURE_W + 63) / 64];
  bool operator==(const column_set&) const = default;
};

// The taps for `dst` output pixels from `src` source pixels enlarged `factor`
// times with nearest pixels, then linearly to `dst`.
void scale_taps(int src, int dst, int factor, scale_tap* out);
// The plan for a destination of dst_w x dst_h pixels.
void make_scale_plan(scale_plan& plan, int dst_w, int dst_h);
// A 32-bit colour for each palette entry from the DAC's 6-bit levels, each
// level at round(v * 255 / 63) and placed at the given bit shifts. Any other
// byte stays 0, which is also the bars' black.
void palette_colours(const uint8_t* levels, int r_shift, int g_shift, int b_shift, uint32_t* colours);
// Source pixels 0..n-1 of a row through the palette as 32-bit pixels, each
// written `repeat` times side by side: the palette stage of scale_picture,
// one lookup per source pixel.
void palette_row(const uint8_t* indices, const uint32_t* colours, int n, uint32_t* out, int repeat = 1);
// What looks different from one picture to the next, per source row: a
// pixel whose index changed, or whose colour did.
struct picture_changes {
  column_set columns[PICTURE_H];  // the row's changed pixels
  uint32_t blocks[PICTURE_H];     // the blocks with a changed pixel
};
void changed_pixels(const uint8_t* old_indices, const uint32_t* old_colours, const uint8_t* indices,
                    const uint32_t* colours, picture_changes& changes);
// The blocks alone: for each source row, a mask of those that look different.
void changed_blocks(const uint8_t* old_indices, const uint32_t* old_colours, const uint8_t* indices,
                    const uint32_t* colours, uint32_t* changed);
// Writes the picture into `pixels` (pitch in pixels). With `changed` null the
// whole destination is written, black bars included; otherwise only the
// pixels that use a changed block. `written` receives the destination
// rectangles written, none when nothing changed.
void scale_picture(const scale_plan& plan, const uint8_t* indices, const uint32_t* colours,
                   const uint32_t* changed, uint32_t* pixels, int pitch, std::vector<picture_rect>& written);

// Each rectangle shown costs the display some work besides its pixels,
// counted as this many pixels more; small, as copying the pixels is most of
// what one clipped image put a refresh costs Xvfb.
inline constexpr int64_t SHOW_RECT_COST_PIXELS = 128;
// The destination rectangles whose pixels look different after `changes`.
// The area is cut into tiles, one for each source pixel: the columns that
// take its column and the rows that take its row. Each run of output rows
// that needs the same columns is one band, and in a band each run of
// changed tiles is one rectangle, widened to whole 64-byte lines of the
// window's pixels (the display copies whole lines anyway; the pixels taken
// in are the ones already shown). Unchanged tiles are shown too only where
// that costs less than the rectangles it saves: a gap between two runs, or
// two neighbouring bands shown as one. The rectangles never overlap and come
// in bands, top to bottom, left to right in each band, every rectangle of a
// band as tall as the band; none when nothing changed.
void changed_tiles(const scale_plan& plan, const picture_changes& changes, std::vector<picture_rect>& rects);
