#include "scale.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "refresh.h"

namespace {

// No nearest stage is ever stored, so its size needs no texture limit.
constexpr int FACTOR_LIMIT = 320 * 4096;

// Four byte lanes at once: a + (b - a) * w / 256, rounded.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t v = 256 - w;
  const uint32_t lo = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
  const uint32_t hi = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
  return lo | hi;
}

// The same per byte over whole rows, in a form the compiler turns into
// vector code.
void blend_row(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  const auto v = static_cast<uint16_t>(256 - w);
  const auto wb = static_cast<uint16_t>(w);
  for (int i = 0; i < 4 * n; ++i) {
    po[i] = static_cast<uint8_t>((pa[i] * v + pb[i] * wb + 128) >> 8);
  }
}

// Area columns lo..hi-1 of one source row through the palette and the column
// taps, starting from run `run`.
void expand_range(const scale_plan& plan, const uint8_t* src, const uint32_t* colours, int lo, int hi, int run,
                  uint32_t* out) {
  const auto runs = static_cast<int>(plan.col_runs.size());
  for (; run < runs; ++run) {
    const scale_run& r = plan.col_runs[static_cast<size_t>(run)];
    if (r.start >= hi) break;
    const scale_tap& t = r.tap;
    const uint32_t c = t.weight == 0 ? colours[src[t.first]]
                                     : blend(colours[src[t.first]], colours[src[t.second]], t.weight);
    const int end = std::min(hi, r.start + r.count);
    for (int i = std::max(lo, r.start); i < end; ++i) out[i] = c;
  }
}

// The next stretch of consecutive blocks set in *mask, taken out of it:
// blocks b0..b1.
bool next_blocks(uint32_t& mask, int& b0, int& b1) {
  if (mask == 0) return false;
  b0 = std::countr_zero(mask);
  const int len = std::countr_one(mask >> b0);
  b1 = b0 + len - 1;
  mask &= ~(((1u << len) - 1) << b0);
  return true;
}

// A source row expanded to the area's width, in the blocks `have` so far.
struct held_row {
  int row;
  uint32_t have;
  uint32_t* pixels;
};

// Source row s expanded at least in the blocks `need`; `keep` names a row
// that must stay held.
const uint32_t* expanded(const scale_plan& plan, const uint8_t* indices, const uint32_t* colours, held_row* held,
                         int s, uint32_t need, int keep) {
  held_row* h = held[0].row == s ? &held[0] : held[1].row == s ? &held[1] : nullptr;
  if (h == nullptr) {
    h = held[0].row == keep ? &held[1] : &held[0];
    h->row = s;
    h->have = 0;
  }
  uint32_t missing = need & ~h->have;
  h->have |= missing;
  int b0 = 0;
  int b1 = 0;
  while (next_blocks(missing, b0, b1)) {
    expand_range(plan, indices + s * PICTURE_W, colours, plan.block_lo[b0], plan.block_hi[b1], plan.block_run[b0],
                 h->pixels);
  }
  return h->pixels;
}

// Rectangles for area rows j0..j1-1, all written in the blocks `mask`.
void add_band(const scale_plan& plan, uint32_t mask, int j0, int j1, std::vector<picture_rect>& written) {
  int b0 = 0;
  int b1 = 0;
  while (j1 > j0 && next_blocks(mask, b0, b1)) {
    const int lo = plan.block_lo[b0];
    const int hi = plan.block_hi[b1];
    written.push_back({plan.area.x + lo, plan.area.y + j0, hi - lo, j1 - j0});
  }
}

}  // namespace

void scale_taps(int src, int dst, int factor, scale_tap* out) {
  const int64_t big = static_cast<int64_t>(src) * factor;  // the nearest stage's size
  const int64_t den = 2 * static_cast<int64_t>(dst);
  for (int i = 0; i < dst; ++i) {
    // Output pixel i's centre in the nearest stage, as num / den, less half a pixel.
    const int64_t num = std::max<int64_t>(0, (2 * static_cast<int64_t>(i) + 1) * big - dst);
    int64_t a = num / den;
    int64_t w = ((num % den) * 256 + dst) / den;
    if (w == 256) {
      ++a;
      w = 0;
    }
    if (a >= big - 1) {
      a = big - 1;  // past the last centre: the edge pixel alone
      w = 0;
    }
    const auto s0 = static_cast<uint16_t>(a / factor);
    const auto s1 = static_cast<uint16_t>((a + 1) / factor);
    out[i] = w == 0 || s0 == s1 ? scale_tap{s0, s0, 0} : scale_tap{s0, s1, static_cast<uint16_t>(w)};
  }
}

void make_scale_plan(scale_plan& plan, int dst_w, int dst_h) {
  plan.dst_w = dst_w;
  plan.dst_h = dst_h;
  plan.area = fit_picture(dst_w, dst_h);
  plan.factor = sharp_scale(plan.area.h, FACTOR_LIMIT);
  plan.cols.resize(static_cast<size_t>(std::max(0, plan.area.w)));
  plan.rows.resize(static_cast<size_t>(std::max(0, plan.area.h)));
  if (plan.area.w > 0) scale_taps(PICTURE_W, plan.area.w, plan.factor, plan.cols.data());
  if (plan.area.h > 0) scale_taps(PICTURE_H, plan.area.h, plan.factor, plan.rows.data());
  plan.col_runs.clear();
  for (int i = 0; i < plan.area.w; ++i) {
    const scale_tap& t = plan.cols[static_cast<size_t>(i)];
    if (!plan.col_runs.empty()) {
      scale_run& last = plan.col_runs.back();
      if (last.tap.first == t.first && last.tap.second == t.second && last.tap.weight == t.weight) {
        ++last.count;
        continue;
      }
    }
    plan.col_runs.push_back({t, i, 1});
  }
  // Taps never go backwards, so each block's columns are one stretch.
  for (int b = 0; b < BLOCKS; ++b) {
    int lo = 0;
    while (lo < plan.area.w && plan.cols[static_cast<size_t>(lo)].second / BLOCK_W < b) ++lo;
    int hi = lo;
    while (hi < plan.area.w && plan.cols[static_cast<size_t>(hi)].first / BLOCK_W <= b) ++hi;
    int run = 0;
    while (run + 1 < static_cast<int>(plan.col_runs.size()) &&
           plan.col_runs[static_cast<size_t>(run) + 1].start <= lo) {
      ++run;
    }
    plan.block_lo[b] = lo;
    plan.block_hi[b] = hi;
    plan.block_run[b] = run;
  }
}

void palette_colours(const uint8_t* levels, int r_shift, int g_shift, int b_shift, uint32_t* colours) {
  for (int k = 0; k < 256; ++k) {
    colours[k] = static_cast<uint32_t>(dac_level_8bit(levels[3 * k])) << r_shift |
                 static_cast<uint32_t>(dac_level_8bit(levels[3 * k + 1])) << g_shift |
                 static_cast<uint32_t>(dac_level_8bit(levels[3 * k + 2])) << b_shift;
  }
}

void changed_blocks(const uint8_t* old_indices, const uint32_t* old_colours, const uint8_t* indices,
                    const uint32_t* colours, uint32_t* changed) {
  bool recoloured[256];
  bool any = false;
  for (int k = 0; k < 256; ++k) {
    recoloured[k] = old_colours[k] != colours[k];
    any = any || recoloured[k];
  }
  for (int y = 0; y < PICTURE_H; ++y) {
    uint32_t mask = 0;
    for (int b = 0; b < BLOCKS; ++b) {
      const int at = y * PICTURE_W + b * BLOCK_W;
      bool c = std::memcmp(indices + at, old_indices + at, BLOCK_W) != 0;
      for (int x = 0; any && !c && x < BLOCK_W; ++x) c = recoloured[indices[at + x]];
      if (c) mask |= 1u << b;
    }
    changed[y] = mask;
  }
}

void scale_picture(const scale_plan& plan, const uint8_t* indices, const uint32_t* colours,
                   const uint32_t* changed, uint32_t* pixels, int pitch, std::vector<picture_rect>& written) {
  written.clear();
  const picture_rect& r = plan.area;
  const bool whole = changed == nullptr;
  if (whole) {
    const auto row_bytes = static_cast<size_t>(plan.dst_w) * sizeof(uint32_t);
    for (int y = 0; y < plan.dst_h; ++y) {
      if (y < r.y || y >= r.y + r.h) std::memset(pixels + static_cast<std::ptrdiff_t>(y) * pitch, 0, row_bytes);
    }
  }
  if (r.w > 0 && r.h > 0) {
    // The two source rows last expanded, kept while the output rows use them.
    std::vector<uint32_t> store(2 * static_cast<size_t>(r.w));
    held_row held[2] = {{-1, 0, store.data()}, {-1, 0, store.data() + r.w}};
    uint32_t band_mask = 0;
    int band_start = 0;
    for (int j = 0; j < r.h; ++j) {
      const scale_tap t = plan.rows[static_cast<size_t>(j)];
      const uint32_t need = whole ? ALL_BLOCKS : changed[t.first] | (t.weight != 0 ? changed[t.second] : 0);
      if (need != band_mask) {
        add_band(plan, band_mask, band_start, j, written);
        band_mask = need;
        band_start = j;
      }
      if (need == 0) continue;
      uint32_t* out = pixels + static_cast<std::ptrdiff_t>(r.y + j) * pitch + r.x;
      if (whole) {
        std::fill(out - r.x, out, 0u);
        std::fill(out + r.w, out - r.x + plan.dst_w, 0u);
      }
      const uint32_t* a = expanded(plan, indices, colours, held, t.first, need, t.second);
      const uint32_t* b = t.weight != 0 ? expanded(plan, indices, colours, held, t.second, need, t.first) : nullptr;
      uint32_t left = need;
      int b0 = 0;
      int b1 = 0;
      while (next_blocks(left, b0, b1)) {
        const int lo = plan.block_lo[b0];
        const int n = plan.block_hi[b1] - lo;
        if (b == nullptr) {
          std::memcpy(out + lo, a + lo, static_cast<size_t>(n) * sizeof(uint32_t));
        } else {
          blend_row(a + lo, b + lo, t.weight, out + lo, n);
        }
      }
    }
    add_band(plan, band_mask, band_start, r.h, written);
  }
  if (whole) written.assign(1, picture_rect{0, 0, plan.dst_w, plan.dst_h});
}
