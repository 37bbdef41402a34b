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
// For each source row, a mask of the blocks that look different from before:
// their indices changed, or a colour one of their pixels uses changed.
void changed_blocks(const uint8_t* old_indices, const uint32_t* old_colours, const uint8_t* indices,
                    const uint32_t* colours, uint32_t* changed);
// Writes the picture into `pixels` (pitch in pixels). With `changed` null the
// whole destination is written, black bars included; otherwise only the
// pixels that use a changed block. `written` receives the destination
// rectangles written, none when nothing changed.
void scale_picture(const scale_plan& plan, const uint8_t* indices, const uint32_t* colours,
                   const uint32_t* changed, uint32_t* pixels, int pitch, std::vector<picture_rect>& written);

// Each rectangle shown costs the display a request of its own, about as much
// as this many pixels more in a larger one.
inline constexpr int64_t RECT_COST_PIXELS = 4096;
// The rectangles gathered into at most `most`, each the bounding box of the
// ones it took: a rectangle joins the group it widens least, unless that adds
// more pixels than a rectangle of its own would cost and there is room.
void gather_rects(std::vector<picture_rect>& rects, size_t most);
