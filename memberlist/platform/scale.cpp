#include "scale.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "dac.h"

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

// The same over whole rows, byte by byte, in a form the compiler turns into
// vector lanes of 16 bits: a * 256 + (b - a) * w + 128 stays within
// 0..65535 for any a, b and w, so the wrapping sums are exact.
void blend_row(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, int n) {
  const auto* x = reinterpret_cast<const uint8_t*>(a);
  const auto* y = reinterpret_cast<const uint8_t*>(b);
  auto* o = reinterpret_cast<uint8_t*>(out);
  const auto weight = static_cast<uint16_t>(w);
  const size_t bytes = 4 * static_cast<size_t>(n);
  for (size_t i = 0; i < bytes; ++i) {
    const uint16_t from = x[i];
    const auto step = static_cast<uint16_t>(y[i] - from);
    const auto sum = static_cast<uint16_t>((from << 8) + 128 + static_cast<uint16_t>(step * weight));
    o[i] = static_cast<uint8_t>(sum >> 8);
  }
}

// palette_row with the common repeats known to the compiler (K), any other
// given at run time (K = 0).
template <int K>
void palette_row_times(const uint8_t* indices, const uint32_t* colours, int n, uint32_t* out, int repeat) {
  // Eight indices a load. The intro's pictures are mostly flat background,
  // so eight equal indices take one lookup and a fill; any other eight, one
  // lookup each. Pixels go out in pairs where they can (the first pixel in
  // the low half).
  static_assert(std::endian::native == std::endian::little);
  const int times = K != 0 ? K : repeat;
  const auto put = [](uint32_t* to, uint32_t c, int count) {
    if (count % 2 == 0) {
      const uint64_t two = c * 0x100000001ull;
      for (int k = 0; k < count; k += 2) std::memcpy(to + k, &two, 8);
    } else {
      for (int k = 0; k < count; ++k) to[k] = c;
    }
  };
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t s = 0;
    std::memcpy(&s, indices + i, 8);
    uint32_t* to = out + static_cast<std::ptrdiff_t>(i) * times;
    if (s == (s & 0xFF) * 0x0101010101010101ull) {
      const uint64_t two = colours[s & 0xFF] * 0x100000001ull;
      for (int k = 0; k < 8 * times; k += 2) std::memcpy(to + k, &two, 8);
      continue;
    }
    for (int k = 0; k < 8; ++k) put(to + k * times, colours[(s >> (8 * k)) & 0xFF], times);
  }
  for (; i < n; ++i) put(out + static_cast<std::ptrdiff_t>(i) * times, colours[indices[i]], times);
}

// Area columns lo..hi-1 of one source row: its pixels through the palette
// once, then each column copies its source pixel, and the blended columns
// among them mix two. `scratch` holds a source row's 320 colours.
void expand_range(const scale_plan& plan, const uint8_t* src, const uint32_t* colours, int lo, int hi, int blend_at,
                  uint32_t* scratch, uint32_t* out) {
  if (plan.repeat != 0) {
    palette_row(src + lo / plan.repeat, colours, (hi - lo) / plan.repeat, out + lo, plan.repeat);
    return;
  }
  const int s0 = plan.col_source[static_cast<size_t>(lo)];
  const int s1 = std::min(PICTURE_W - 1, plan.col_source[static_cast<size_t>(hi - 1)] + 1);
  palette_row(src + s0, colours, s1 - s0 + 1, scratch + s0);
  const uint16_t* from = plan.col_source.data();
  for (int i = lo; i < hi; ++i) out[i] = scratch[from[i]];
  const auto blends = static_cast<int>(plan.col_blends.size());
  for (int k = blend_at; k < blends; ++k) {
    const scale_blend& c = plan.col_blends[static_cast<size_t>(k)];
    if (c.at >= hi) break;
    out[c.at] = blend(scratch[c.first], scratch[c.first + 1], c.weight);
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
                         int s, uint32_t need, int keep, uint32_t* scratch) {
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
    expand_range(plan, indices + s * PICTURE_W, colours, plan.block_lo[b0], plan.block_hi[b1], plan.block_blend[b0],
                 scratch, h->pixels);
  }
  return h->pixels;
}

// The whole area afresh: each source row goes through the palette once,
// straight into the first area row that copies it unblended, and the other
// rows copy or blend from there. Only a source row that no area row copies
// unblended is held aside.
void scale_whole(const scale_plan& plan, const uint8_t* indices, const uint32_t* colours, uint32_t* pixels,
                 int pitch) {
  const picture_rect& r = plan.area;
  int first_plain[PICTURE_H];
  std::fill(first_plain, first_plain + PICTURE_H, -1);
  for (int j = r.h - 1; j >= 0; --j) {
    const scale_tap& t = plan.rows[static_cast<size_t>(j)];
    if (t.weight == 0) first_plain[t.first] = j;
  }
  const uint32_t* placed[PICTURE_H] = {};
  std::vector<uint32_t> store(2 * static_cast<size_t>(r.w) + PICTURE_W);
  uint32_t* scratch = store.data() + 2 * static_cast<size_t>(r.w);
  held_row held[2] = {{-1, 0, store.data()}, {-1, 0, store.data() + r.w}};
  const auto area_row = [&](int j) { return pixels + static_cast<std::ptrdiff_t>(r.y + j) * pitch + r.x; };
  const auto source = [&](int s, int keep) -> const uint32_t* {
    if (first_plain[s] < 0) return expanded(plan, indices, colours, held, s, ALL_BLOCKS, keep, scratch);
    if (placed[s] == nullptr) {
      uint32_t* to = area_row(first_plain[s]);
      expand_range(plan, indices + s * PICTURE_W, colours, plan.block_lo[0], plan.block_hi[BLOCKS - 1],
                   plan.block_blend[0], scratch, to);
      placed[s] = to;
    }
    return placed[s];
  };
  for (int j = 0; j < r.h; ++j) {
    const scale_tap t = plan.rows[static_cast<size_t>(j)];
    uint32_t* out = area_row(j);
    std::fill(out - r.x, out, 0u);
    std::fill(out + r.w, out - r.x + plan.dst_w, 0u);
    if (t.weight == 0) {
      const uint32_t* a = source(t.first, -1);
      if (a != out) std::memcpy(out, a, static_cast<size_t>(r.w) * sizeof(uint32_t));
    } else {
      const uint32_t* a = source(t.first, t.second);
      const uint32_t* b = source(t.second, t.first);
      blend_row(a, b, t.weight, out, r.w);
    }
  }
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
  plan.repeat = plan.area.w % PICTURE_W == 0 ? plan.area.w / PICTURE_W : 0;
  plan.col_source.resize(plan.cols.size());
  plan.col_blends.clear();
  for (int i = 0; i < plan.area.w; ++i) {
    const scale_tap& t = plan.cols[static_cast<size_t>(i)];
    if (plan.repeat != 0 && (t.first != i / plan.repeat || t.weight != 0)) plan.repeat = 0;
    plan.col_source[static_cast<size_t>(i)] = t.first;
    if (t.weight != 0) plan.col_blends.push_back({static_cast<uint16_t>(i), t.first, t.weight});
  }
  // Taps never go backwards, so each block's columns are one stretch.
  for (int b = 0; b < BLOCKS; ++b) {
    int lo = 0;
    while (lo < plan.area.w && plan.cols[static_cast<size_t>(lo)].second / BLOCK_W < b) ++lo;
    int hi = lo;
    while (hi < plan.area.w && plan.cols[static_cast<size_t>(hi)].first / BLOCK_W <= b) ++hi;
    int k = 0;
    while (k < static_cast<int>(plan.col_blends.size()) && plan.col_blends[static_cast<size_t>(k)].at < lo) ++k;
    plan.block_lo[b] = lo;
    plan.block_hi[b] = hi;
    plan.block_blend[b] = k;
  }
  for (int x = 0; x < PICTURE_W; ++x) {
    plan.uses_lo[x] = plan.area.w;
    plan.uses_hi[x] = 0;
  }
  for (int i = 0; i < plan.area.w; ++i) {
    const scale_tap& t = plan.cols[static_cast<size_t>(i)];
    for (const int x : {int{t.first}, int{t.second}}) {
      plan.uses_lo[x] = std::min(plan.uses_lo[x], i);
      plan.uses_hi[x] = i + 1;
    }
  }
  // A column no output column takes (an area under 320 wide) takes none
  // where its neighbours' meet.
  for (int x = 0; x < PICTURE_W; ++x) {
    if (plan.uses_hi[x] > 0) continue;
    plan.uses_lo[x] = x > 0 ? plan.uses_hi[x - 1] : 0;
    plan.uses_hi[x] = plan.uses_lo[x];
  }
}

void palette_colours(const uint8_t* levels, int r_shift, int g_shift, int b_shift, uint32_t* colours) {
  uint32_t r[64];
  uint32_t g[64];
  uint32_t b[64];
  for (int v = 0; v < 64; ++v) {
    const uint32_t c = dac_level_8bit(static_cast<uint8_t>(v));
    r[v] = c << r_shift;
    g[v] = c << g_shift;
    b[v] = c << b_shift;
  }
  for (int k = 0; k < 256; ++k) {
    colours[k] = r[levels[3 * k] & 63] | g[levels[3 * k + 1] & 63] | b[levels[3 * k + 2] & 63];
  }
}

void palette_row(const uint8_t* indices, const uint32_t* colours, int n, uint32_t* out, int repeat) {
  switch (repeat) {
    case 1:
      palette_row_times<1>(indices, colours, n, out, 1);
      break;
    case 2:
      palette_row_times<2>(indices, colours, n, out, 2);
      break;
    case 4:
      palette_row_times<4>(indices, colours, n, out, 4);
      break;
    default:
      palette_row_times<0>(indices, colours, n, out, repeat);
      break;
  }
}

void changed_pixels(const uint8_t* old_indices, const uint32_t* old_colours, const uint8_t* indices,
                    const uint32_t* colours, picture_changes& changes) {
  bool recoloured[256];
  bool any = false;
  for (int k = 0; k < 256; ++k) {
    recoloured[k] = old_colours[k] != colours[k];
    any = any || recoloured[k];
  }
  for (int y = 0; y < PICTURE_H; ++y) {
    column_set& set = changes.columns[y];
    set = column_set{};
    uint32_t block_mask = 0;
    const uint8_t* was = old_indices + y * PICTURE_W;
    const uint8_t* now = indices + y * PICTURE_W;
    for (int x0 = 0; x0 < PICTURE_W; x0 += 8) {
      // Eight pixels a load; most often none of them changed.
      uint64_t a = 0;
      uint64_t b = 0;
      std::memcpy(&a, was + x0, 8);
      std::memcpy(&b, now + x0, 8);
      if (a == b && !any) continue;
      for (int x = x0; x < x0 + 8; ++x) {
        if (was[x] == now[x] && !recoloured[now[x]]) continue;
        set.words[x / 64] |= 1ull << (x % 64);
        block_mask |= 1u << (x / BLOCK_W);
      }
    }
    changes.blocks[y] = block_mask;
  }
}

void changed_blocks(const uint8_t* old_indices, const uint32_t* old_colours, const uint8_t* indices,
                    const uint32_t* colours, uint32_t* changed) {
  picture_changes changes;
  changed_pixels(old_indices, old_colours, indices, colours, changes);
  std::memcpy(changed, changes.blocks, sizeof changes.blocks);
}

void scale_picture(const scale_plan& plan, const uint8_t* indices, const uint32_t* colours,
                   const uint32_t* changed, uint32_t* pixels, int pitch, std::vector<picture_rect>& written) {
  written.clear();
  const picture_rect& r = plan.area;
  if (changed == nullptr) {
    const auto row_bytes = static_cast<size_t>(plan.dst_w) * sizeof(uint32_t);
    for (int y = 0; y < plan.dst_h; ++y) {
      if (y < r.y || y >= r.y + r.h) std::memset(pixels + static_cast<std::ptrdiff_t>(y) * pitch, 0, row_bytes);
    }
    if (r.w > 0 && r.h > 0) scale_whole(plan, indices, colours, pixels, pitch);
    written.assign(1, picture_rect{0, 0, plan.dst_w, plan.dst_h});
    return;
  }
  if (r.w <= 0 || r.h <= 0) return;
  // The two source rows last expanded, kept while the output rows use them.
  std::vector<uint32_t> store(2 * static_cast<size_t>(r.w) + PICTURE_W);
  uint32_t* scratch = store.data() + 2 * static_cast<size_t>(r.w);
  held_row held[2] = {{-1, 0, store.data()}, {-1, 0, store.data() + r.w}};
  uint32_t band_mask = 0;
  int band_start = 0;
  for (int j = 0; j < r.h; ++j) {
    const scale_tap t = plan.rows[static_cast<size_t>(j)];
    const uint32_t need = changed[t.first] | (t.weight != 0 ? changed[t.second] : 0);
    if (need != band_mask) {
      add_band(plan, band_mask, band_start, j, written);
      band_mask = need;
      band_start = j;
    }
    if (need == 0) continue;
    uint32_t* out = pixels + static_cast<std::ptrdiff_t>(r.y + j) * pitch + r.x;
    const uint32_t* a = expanded(plan, indices, colours, held, t.first, need, t.second, scratch);
    const uint32_t* b =
        t.weight != 0 ? expanded(plan, indices, colours, held, t.second, need, t.first, scratch) : nullptr;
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

namespace {

// A run of output rows j0..j1-1 that shows the tiles of the columns in `set`.
struct tile_band {
  column_set set;
  int j0, j1;
};

bool is_empty(const column_set& s) {
  for (const uint64_t w : s.words) {
    if (w != 0) return false;
  }
  return true;
}

int columns_in(const column_set& s) {
  int n = 0;
  for (const uint64_t w : s.words) n += std::popcount(w);
  return n;
}

column_set either(const column_set& a, const column_set& b) {
  column_set s;
  for (size_t k = 0; k < std::size(s.words); ++k) s.words[k] = a.words[k] | b.words[k];
  return s;
}

// The first column from x on that is in the set (or not, `in` false);
// PICTURE_W when there is none.
int next_column(const column_set& s, int x, bool in) {
  while (x < PICTURE_W) {
    const uint64_t w = in ? s.words[x / 64] : ~s.words[x / 64];
    const uint64_t ahead = w >> (x % 64);
    if (ahead != 0) return std::min(PICTURE_W, x + std::countr_zero(ahead));
    x = (x / 64 + 1) * 64;
  }
  return PICTURE_W;
}

// The display copies whole cache lines: a run is shown widened to them, in
// the window's pixels, and runs that then meet are one.
constexpr int SHOW_LINE_PIXELS = 64 / sizeof(uint32_t);

int line_below(const scale_plan& plan, int x) { return (plan.area.x + x) / SHOW_LINE_PIXELS * SHOW_LINE_PIXELS; }
int line_above(const scale_plan& plan, int x) {
  return std::min(plan.dst_w, (plan.area.x + x + SHOW_LINE_PIXELS - 1) / SHOW_LINE_PIXELS * SHOW_LINE_PIXELS);
}

// The set's runs of columns x0..x1-1, in order, each with a gap of unchanged
// columns before it taken in where it shares a cache line with the run before
// or showing the gap over h rows costs less than a rectangle more.
template <class Run>
void each_run(const scale_plan& plan, const column_set& s, int h, Run run) {
  int lo = -1;
  int hi = -1;
  for (int x = next_column(s, 0, true); x < PICTURE_W;) {
    const int end = next_column(s, x, false);
    if (lo >= 0 && static_cast<int64_t>(line_below(plan, plan.uses_lo[x]) - line_above(plan, plan.uses_hi[hi - 1])) *
                           h >= SHOW_RECT_COST_PIXELS) {
      run(lo, hi);
      lo = -1;
    }
    if (lo < 0) lo = x;
    hi = end;
    x = next_column(s, end, true);
  }
  if (lo >= 0) run(lo, hi);
}

// What showing a band costs: its pixels and its rectangles.
int64_t band_cost(const scale_plan& plan, const column_set& s, int h) {
  int64_t cost = 0;
  each_run(plan, s, h, [&](int x0, int x1) {
    cost += static_cast<int64_t>(line_above(plan, plan.uses_hi[x1 - 1]) - line_below(plan, plan.uses_lo[x0])) * h +
            SHOW_RECT_COST_PIXELS;
  });
  return cost;
}

void add_band(const scale_plan& plan, const tile_band& b, std::vector<picture_rect>& rects) {
  each_run(plan, b.set, b.j1 - b.j0, [&](int x0, int x1) {
    if (plan.uses_hi[x1 - 1] <= plan.uses_lo[x0]) return;
    const int lo = line_below(plan, plan.uses_lo[x0]);
    const int hi = line_above(plan, plan.uses_hi[x1 - 1]);
    rects.push_back({lo, plan.area.y + b.j0, hi - lo, b.j1 - b.j0});
  });
}

}  // namespace

void changed_tiles(const scale_plan& plan, const picture_changes& changes, std::vector<picture_rect>& rects) {
  rects.clear();
  // Rows that need the same columns make a band; a band joins the one above
  // where showing both as one costs no more than showing each.
  tile_band band{column_set{}, 0, 0};
  int64_t band_costs = 0;  // band_cost of `band`, once it has columns
  const auto next = [&](const tile_band& b) {
    const bool none = is_empty(band.set);
    if (b.set == band.set) {
      band.j1 = b.j1;
      if (!none) band_costs = band_cost(plan, band.set, band.j1 - band.j0);
      return;
    }
    if (!none && !is_empty(b.set)) {
      const column_set both = either(band.set, b.set);
      const int64_t alone = band_cost(plan, b.set, b.j1 - b.j0);
      // Each source column takes at least this many of the area's columns:
      // a bound that spares the exact cost where joining is plainly dearer.
      const int64_t least = static_cast<int64_t>(columns_in(both)) * (plan.area.w / PICTURE_W) * (b.j1 - band.j0);
      const int64_t joined = least > band_costs + alone ? least : band_cost(plan, both, b.j1 - band.j0);
      if (joined <= band_costs + alone) {
        band = {both, band.j0, b.j1};
        band_costs = joined;
        return;
      }
      add_band(plan, band, rects);
      band = b;
      band_costs = alone;
      return;
    }
    if (!none) add_band(plan, band, rects);
    band = b;
    band_costs = is_empty(b.set) ? 0 : band_cost(plan, b.set, b.j1 - b.j0);
  };
  int start = 0;
  column_set need_before{};
  for (int j = 0; j < plan.area.h; ++j) {
    const scale_tap t = plan.rows[static_cast<size_t>(j)];
    const column_set need =
        t.weight != 0 ? either(changes.columns[t.first], changes.columns[t.second]) : changes.columns[t.first];
    if (j == 0 || need == need_before) {
      need_before = need;
      continue;
    }
    next({need_before, start, j});
    need_before = need;
    start = j;
  }
  next({need_before, start, plan.area.h});
  if (!is_empty(band.set)) add_band(plan, band, rects);
}
