// The window's scaler: taps, exact replication at whole factors, black bars,
// blends between neighbours, exact palette levels, and redrawing only what
// changed giving the same pixels as redrawing everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry.h"
#include "scale.h"

namespace {

// Where pixel x of row y lies in a picture `pitch` pixels wide.
size_t pixel_at(int x, int y, int pitch) { return static_cast<size_t>(y * pitch + x); }

uint8_t lane(uint32_t c, int k) { return static_cast<uint8_t>(c >> (8 * k)); }

// A picture of random indices and a palette in which no entry is black.
struct scene {
  std::vector<uint8_t> indices = std::vector<uint8_t>(PICTURE_W * PICTURE_H);
  uint8_t levels[768];
  uint32_t colours[256];
};

scene random_scene(uint32_t seed) {
  scene s;
  std::mt19937 rng(seed);
  for (uint8_t& v : s.indices) v = static_cast<uint8_t>(rng());
  for (uint8_t& v : s.levels) v = static_cast<uint8_t>(1 + rng() % 63);
  palette_colours(s.levels, 16, 8, 0, s.colours);
  return s;
}

std::vector<uint32_t> draw_whole(const scale_plan& plan, const scene& s) {
  std::vector<uint32_t> px(pixel_at(0, plan.dst_h, plan.dst_w), 0xDEADBEEFu);
  std::vector<picture_rect> written;
  scale_picture(plan, s.indices.data(), s.colours, nullptr, px.data(), plan.dst_w, written);
  return px;
}

TEST(ScaleTaps, StayInRangeAndNeverGoBack) {
  struct axis {
    int src, dst;
  };
  for (const axis a : {axis{320, 1280}, axis{200, 960}, axis{200, 677}, axis{320, 903}, axis{200, 240},
                       axis{320, 320}, axis{200, 1000}, axis{320, 5000}}) {
    const int factor = (a.dst + a.src - 1) / a.src;
    std::vector<scale_tap> taps(static_cast<size_t>(a.dst));
    scale_taps(a.src, a.dst, factor, taps.data());
    SCOPED_TRACE(std::to_string(a.src) + " to " + std::to_string(a.dst));
    EXPECT_EQ(taps.front().first, 0);
    EXPECT_EQ(taps.back().first + (taps.back().weight != 0 ? 1 : 0), a.src - 1);
    for (size_t i = 0; i < taps.size(); ++i) {
      const scale_tap t = taps[i];
      ASSERT_LT(t.weight, 256);
      ASSERT_EQ(t.second, t.weight == 0 ? t.first : t.first + 1) << "output " << i;
      if (i > 0) {
        ASSERT_GE(t.first, taps[i - 1].first) << "output " << i;
      }
    }
  }
}

TEST(ScalePicture, WholeFactorsReplicateEveryPixelExactly) {
  // Destinations whose picture area is a whole multiple of 320 wide and of
  // 200 high: every pixel is its source pixel's colour, unblended.
  struct whole {
    int w, h;
  };
  const scene s = random_scene(1);
  // The area is 1600x1200 in each: five times as wide, six times as tall.
  for (const whole c : {whole{1600, 1200}, whole{1800, 1200}, whole{1600, 1300}}) {
    scale_plan plan;
    make_scale_plan(plan, c.w, c.h);
    const picture_rect a = plan.area;
    ASSERT_EQ(a.w, 1600);
    ASSERT_EQ(a.h, 1200);
    const std::vector<uint32_t> px = draw_whole(plan, s);
    for (int y = 0; y < a.h; ++y) {
      for (int x = 0; x < a.w; ++x) {
        ASSERT_EQ(px[pixel_at(a.x + x, a.y + y, c.w)], s.colours[s.indices[pixel_at(x / 5, y / 6, PICTURE_W)]])
            << c.w << "x" << c.h << " at " << x << "," << y;
      }
    }
  }
  // The default window of a 1280-wide desktop: columns exactly four wide.
  scale_plan plan;
  make_scale_plan(plan, 1280, 960);
  for (int x = 0; x < 1280; ++x) {
    ASSERT_EQ(plan.cols[static_cast<size_t>(x)].weight, 0) << x;
    ASSERT_EQ(plan.cols[static_cast<size_t>(x)].first, x / 4) << x;
  }
}

TEST(ScalePicture, BarsAreBlackAroundTheFourByThreeArea) {
  struct size {
    int w, h;
  };
  const scene s = random_scene(2);
  for (const size d : {size{1000, 600}, size{640, 700}, size{1001, 677}, size{1280, 960}, size{2000, 1000}}) {
    scale_plan plan;
    make_scale_plan(plan, d.w, d.h);
    const picture_rect a = fit_picture(d.w, d.h);
    EXPECT_EQ(plan.area.x, a.x);
    EXPECT_EQ(plan.area.y, a.y);
    EXPECT_EQ(plan.area.w, a.w);
    EXPECT_EQ(plan.area.h, a.h);
    const std::vector<uint32_t> px = draw_whole(plan, s);
    int black_inside = 0;
    for (int y = 0; y < d.h; ++y) {
      for (int x = 0; x < d.w; ++x) {
        const bool inside = x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h;
        const uint32_t p = px[pixel_at(x, y, d.w)];
        if (!inside) {
          ASSERT_EQ(p, 0u) << d.w << "x" << d.h << " bar at " << x << "," << y;
        }
        black_inside += inside && p == 0;
      }
    }
    EXPECT_EQ(black_inside, 0) << d.w << "x" << d.h;
  }
}

TEST(ScalePicture, BlendsLieBetweenTheirTwoSourcePixels) {
  // A checkerboard of two far-apart colours: each blended output pixel shows
  // a mix strictly between its two source pixels, weighted as its tap says.
  scene s = random_scene(3);
  for (int y = 0; y < PICTURE_H; ++y) {
    for (int x = 0; x < PICTURE_W; ++x) s.indices[pixel_at(x, y, PICTURE_W)] = static_cast<uint8_t>((y + x) % 2);
  }
  s.colours[0] = 0x000000u;
  s.colours[1] = 0xFFFFFFu;
  struct size {
    int w, h, min_rows, min_cols;
  };
  for (const size d : {size{1280, 960, 100, 0}, size{1001, 677, 100, 100}}) {
    scale_plan plan;
    make_scale_plan(plan, d.w, d.h);
    const std::vector<uint32_t> px = draw_whole(plan, s);
    int blended_rows = 0;
    int blended_cols = 0;
    for (int j = 0; j < plan.area.h; ++j) {
      const scale_tap ty = plan.rows[static_cast<size_t>(j)];
      blended_rows += ty.weight != 0;
      for (int i = 0; i < plan.area.w; ++i) {
        const scale_tap tx = plan.cols[static_cast<size_t>(i)];
        if (j == 0) blended_cols += tx.weight != 0;
        if (tx.weight != 0 && ty.weight != 0) continue;
        const uint32_t p = px[pixel_at(plan.area.x + i, plan.area.y + j, plan.dst_w)];
        const scale_tap t = tx.weight != 0 ? tx : ty;
        const uint32_t a = s.colours[s.indices[pixel_at(tx.first, ty.first, PICTURE_W)]];
        const uint32_t b = tx.weight != 0 ? s.colours[s.indices[pixel_at(tx.second, ty.first, PICTURE_W)]]
                                          : s.colours[s.indices[pixel_at(tx.first, ty.second, PICTURE_W)]];
        if (t.weight == 0) {
          ASSERT_EQ(p, a) << d.w << "x" << d.h << " at " << i << "," << j;
          continue;
        }
        for (int k = 0; k < 3; ++k) {
          const int v = lane(p, k);
          const double mix = lane(a, k) + (lane(b, k) - lane(a, k)) * t.weight / 256.0;
          ASSERT_NEAR(v, mix, 1.0) << d.w << "x" << d.h << " at " << i << "," << j;
          ASSERT_GT(v, std::min(lane(a, k), lane(b, k))) << d.w << "x" << d.h << " at " << i << "," << j;
          ASSERT_LT(v, std::max(lane(a, k), lane(b, k))) << d.w << "x" << d.h << " at " << i << "," << j;
        }
      }
    }
    // The nearest stage is at least as big as the area: a blend at most
    // source edges, and none across columns that are exact multiples.
    EXPECT_GT(blended_rows, d.min_rows) << d.w << "x" << d.h;
    EXPECT_GE(blended_cols, d.min_cols) << d.w << "x" << d.h;
    if (d.min_cols == 0) {
      EXPECT_EQ(blended_cols, 0) << d.w << "x" << d.h;
    }
  }
}

TEST(PaletteColours, SixBitLevelsAtTheirShifts) {
  uint8_t levels[768] = {};
  for (int k = 0; k < 64; ++k) {
    levels[3 * k] = static_cast<uint8_t>(k);
    levels[3 * k + 1] = static_cast<uint8_t>(63 - k);
    levels[3 * k + 2] = static_cast<uint8_t>(k / 2);
  }
  struct order {
    int r, g, b;
  };
  for (const order o : {order{16, 8, 0}, order{0, 8, 16}, order{24, 16, 8}}) {
    uint32_t colours[256];
    palette_colours(levels, o.r, o.g, o.b, colours);
    for (int k = 0; k < 64; ++k) {
      const auto level = [](int v) { return static_cast<uint32_t>(std::lround(v * 255.0 / 63.0)); };
      ASSERT_EQ(colours[k], level(k) << o.r | level(63 - k) << o.g | level(k / 2) << o.b) << "entry " << k;
    }
    EXPECT_EQ(colours[200], 0u);  // an entry never uploaded is black
  }
}

TEST(PaletteRow, EveryPixelIsItsEntrysColourRepeated) {
  // Flat stretches (eight equal indices and more, aligned or not) beside
  // mixed ones, whole rows and short ones, each pixel written k times.
  const scene s = random_scene(7);
  std::vector<uint8_t> row(PICTURE_W);
  std::mt19937 rng(8);
  for (int x = 0; x < PICTURE_W; ++x) {
    row[static_cast<size_t>(x)] = x < 24 ? 0 : x < 37 ? 5 : x < 200 ? static_cast<uint8_t>(rng()) : 9;
  }
  for (const int k : {1, 2, 3, 4, 5}) {
    for (const int n : {PICTURE_W, 13, 7, 0}) {
      std::vector<uint32_t> out(pixel_at(1, k, PICTURE_W), 0xDEADBEEFu);  // one row of k-wide pixels, and one more
      palette_row(row.data(), s.colours, n, out.data(), k);
      for (int i = 0; i < n * k; ++i) {
        ASSERT_EQ(out[static_cast<size_t>(i)], s.colours[row[static_cast<size_t>(i / k)]])
            << "x" << k << ", " << n << " at " << i;
      }
      EXPECT_EQ(out[pixel_at(0, n, k)], 0xDEADBEEFu) << "x" << k << ", " << n << ": written past the end";
    }
  }
}

TEST(ScalePicture, RowBlendsFollowTheirWeightExactly) {
  // Rows between two source rows, in every byte lane of random colours:
  // (a (256 - w) + b w + 128) / 256, rounded down.
  const scene s = random_scene(9);
  struct size {
    int w, h;
  };
  for (const size d : {size{640, 480}, size{1001, 677}, size{320, 240}}) {
    scale_plan plan;
    make_scale_plan(plan, d.w, d.h);
    const std::vector<uint32_t> px = draw_whole(plan, s);
    int checked = 0;
    for (int j = 0; j < plan.area.h; ++j) {
      const scale_tap ty = plan.rows[static_cast<size_t>(j)];
      if (ty.weight == 0) continue;
      for (int i = 0; i < plan.area.w; ++i) {
        const scale_tap tx = plan.cols[static_cast<size_t>(i)];
        if (tx.weight != 0) continue;
        const uint32_t p = px[pixel_at(plan.area.x + i, plan.area.y + j, plan.dst_w)];
        const uint32_t a = s.colours[s.indices[pixel_at(tx.first, ty.first, PICTURE_W)]];
        const uint32_t b = s.colours[s.indices[pixel_at(tx.first, ty.second, PICTURE_W)]];
        for (int k = 0; k < 4; ++k) {
          ASSERT_EQ(lane(p, k), (lane(a, k) * (256 - ty.weight) + lane(b, k) * ty.weight + 128) >> 8)
              << d.w << "x" << d.h << " at " << i << "," << j << " lane " << k;
        }
        ++checked;
      }
    }
    EXPECT_GT(checked, plan.area.w * 20) << d.w << "x" << d.h;
  }
}

// Every pixel that differs between two pictures lies in one of the rectangles.
bool covered(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int w,
             const std::vector<picture_rect>& rects) {
  std::vector<bool> in(before.size());
  for (const picture_rect& r : rects) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) in[pixel_at(x, y, w)] = true;
    }
  }
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i] && !in[i]) return false;
  }
  return true;
}

TEST(ScalePicture, RedrawingWhatChangedMatchesRedrawingEverything) {
  struct size {
    int w, h;
  };
  for (const size d : {size{1280, 960}, size{1001, 677}, size{320, 240}, size{640, 480}}) {
    SCOPED_TRACE(std::to_string(d.w) + "x" + std::to_string(d.h));
    scale_plan plan;
    make_scale_plan(plan, d.w, d.h);
    scene s = random_scene(4);
    std::vector<uint32_t> shown = draw_whole(plan, s);
    std::mt19937 rng(5);
    for (int step = 0; step < 7; ++step) {
      scene next = s;
      // Scattered pixels, a short run across a block edge, and on some steps
      // a few palette entries.
      for (int k = 0; k < 40; ++k) next.indices[rng() % next.indices.size()] = static_cast<uint8_t>(rng());
      const size_t at = static_cast<size_t>(rng() % PICTURE_H) * PICTURE_W + BLOCK_W * (1 + rng() % (BLOCKS - 2)) - 2;
      for (size_t k = 0; k < 4; ++k) next.indices[at + k] = static_cast<uint8_t>(next.indices[at + k] + 1);
      if (step % 3 == 0) {
        for (int k = 0; k < 5; ++k) next.levels[rng() % 768] = static_cast<uint8_t>(rng() % 64);
        palette_colours(next.levels, 16, 8, 0, next.colours);
      }
      uint32_t changed[PICTURE_H];
      changed_blocks(s.indices.data(), s.colours, next.indices.data(), next.colours, changed);
      std::vector<uint32_t> updated = shown;
      std::vector<picture_rect> written;
      scale_picture(plan, next.indices.data(), next.colours, changed, updated.data(), d.w, written);
      ASSERT_EQ(updated, draw_whole(plan, next)) << "step " << step;
      ASSERT_TRUE(covered(shown, updated, d.w, written)) << "step " << step;
      shown = updated;
      s = next;
    }
  }
}

TEST(ScalePicture, WritesOnlyAroundWhatChanged) {
  scale_plan plan;
  make_scale_plan(plan, 1280, 960);
  const scene s = random_scene(6);
  std::vector<uint32_t> px = draw_whole(plan, s);
  uint32_t changed[PICTURE_H];
  std::vector<picture_rect> written;

  // The same picture: nothing written.
  changed_blocks(s.indices.data(), s.colours, s.indices.data(), s.colours, changed);
  scale_picture(plan, s.indices.data(), s.colours, changed, px.data(), plan.dst_w, written);
  EXPECT_TRUE(written.empty());

  // One pixel: one block of one source row, so at most 16 x 4 columns and
  // the rows that source row reaches (4.8 and a blend each side).
  scene one = s;
  one.indices[100 * PICTURE_W + 37] ^= 1;
  changed_blocks(s.indices.data(), s.colours, one.indices.data(), one.colours, changed);
  for (int y = 0; y < PICTURE_H; ++y) EXPECT_EQ(changed[y], y == 100 ? 1u << (37 / BLOCK_W) : 0u) << y;
  scale_picture(plan, one.indices.data(), one.colours, changed, px.data(), plan.dst_w, written);
  long area = 0;
  for (const picture_rect& r : written) area += static_cast<long>(r.w) * r.h;
  EXPECT_GT(area, 0);
  EXPECT_LE(area, 64L * 8);

  // A colour that changes shows wherever it is used, and only there.
  scene recoloured = s;
  for (uint8_t& v : recoloured.indices) v = static_cast<uint8_t>(v == 7 ? 8 : v);
  recoloured.indices[5 * PICTURE_W + 300] = 7;
  scene after = recoloured;
  after.colours[7] ^= 0x0000FFu;
  changed_blocks(recoloured.indices.data(), recoloured.colours, after.indices.data(), after.colours, changed);
  for (int y = 0; y < PICTURE_H; ++y) EXPECT_EQ(changed[y], y == 5 ? 1u << (300 / BLOCK_W) : 0u) << y;
}

// Why the rectangles are no band list a display can take as it is (nothing
// overlaps, bands top to bottom with every rectangle of one as tall as it,
// left to right in each), or empty when they are one.
std::string band_fault(const std::vector<picture_rect>& rects) {
  for (size_t i = 0; i < rects.size(); ++i) {
    const picture_rect& r = rects[i];
    if (r.w <= 0 || r.h <= 0) return "rectangle " + std::to_string(i) + " is empty";
    if (i == 0) continue;
    const picture_rect& p = rects[i - 1];
    if (r.y == p.y) {
      if (r.h != p.h) return "rectangle " + std::to_string(i) + " is not as tall as its band";
      if (r.x < p.x + p.w) return "rectangle " + std::to_string(i) + " overlaps or precedes the one before";
    } else if (r.y < p.y + p.h) {
      return "rectangle " + std::to_string(i) + " starts a band inside the one before";
    }
  }
  return "";
}

long area_of(const std::vector<picture_rect>& rects) {
  long a = 0;
  for (const picture_rect& r : rects) a += static_cast<long>(r.w) * r.h;
  return a;
}

TEST(ChangedTiles, ShowEverythingThatLooksDifferentInBandsAndLittleElse) {
  struct size {
    int w, h;
  };
  struct change {
    const char* what;
    std::vector<int> pixels;  // source pixels given another index
    int recolour;             // a palette entry given another colour, -1 none
  };
  std::mt19937 rng(8);
  std::vector<int> stars;
  for (int k = 0; k < 75; ++k) stars.push_back(static_cast<int>(rng() % (PICTURE_W * PICTURE_H)));
  const change changes[] = {
      {"nothing", {}, -1},
      {"one pixel", {100 * PICTURE_W + 37}, -1},
      {"a row of pixels", {57 * PICTURE_W + 40, 57 * PICTURE_W + 41, 57 * PICTURE_W + 42, 57 * PICTURE_W + 43}, -1},
      {"the picture's corners", {0, PICTURE_W - 1, (PICTURE_H - 1) * PICTURE_W, PICTURE_W * PICTURE_H - 1}, -1},
      {"two pixels one unchanged pixel apart", {30 * PICTURE_W + 8, 30 * PICTURE_W + 10}, -1},
      {"two pixels far apart", {30 * PICTURE_W + 8, 30 * PICTURE_W + 300}, -1},
      {"75 scattered stars", stars, -1},
      {"one colour", {}, 7},
  };
  for (const size d : {size{1280, 960}, size{1920, 1080}, size{1001, 677}, size{320, 240}, size{640, 480}}) {
    scale_plan plan;
    make_scale_plan(plan, d.w, d.h);
    // The most rows and columns one source pixel reaches.
    const long reach_w = plan.area.w / PICTURE_W + 2;
    const long reach_h = plan.area.h / PICTURE_H + 2;
    for (const change& c : changes) {
      SCOPED_TRACE(std::to_string(d.w) + "x" + std::to_string(d.h) + ", " + c.what);
      scene before = random_scene(9);
      // Index 7 only where the recolouring test puts it.
      for (uint8_t& v : before.indices) v = static_cast<uint8_t>(v == 7 ? 8 : v);
      scene after = before;
      for (const int at : c.pixels) after.indices[static_cast<size_t>(at)] ^= 0x21;
      if (c.recolour >= 0) {
        for (int k = 0; k < 3; ++k) after.indices[static_cast<size_t>(150 * PICTURE_W + 200 + k)] = 7;
        before.indices = after.indices;
        after.colours[c.recolour] ^= 0x00FF00u;
      }
      picture_changes found;
      changed_pixels(before.indices.data(), before.colours, after.indices.data(), after.colours, found);
      std::vector<picture_rect> rects;
      changed_tiles(plan, found, rects);
      const std::vector<uint32_t> old_pixels = draw_whole(plan, before);
      const std::vector<uint32_t> new_pixels = draw_whole(plan, after);
      EXPECT_TRUE(covered(old_pixels, new_pixels, d.w, rects)) << "a pixel that changed is not shown";
      EXPECT_EQ(band_fault(rects), "");
      const size_t pixels_changed = c.recolour >= 0 ? 3 : c.pixels.size();
      if (pixels_changed == 0) {
        EXPECT_TRUE(rects.empty());
      }
      // Each changed pixel shows its own tile, the columns and rows that
      // take it, in at most three bands; what is taken in besides costs less
      // than the rectangles it saves.
      EXPECT_LE(area_of(rects), static_cast<long>(pixels_changed) * (reach_w * reach_h + 3 * SHOW_RECT_COST_PIXELS))
          << rects.size() << " rectangles";
    }
  }
}

}  // namespace
