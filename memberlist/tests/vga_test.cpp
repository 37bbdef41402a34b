// The VGA layer's arithmetic and ports: the display clock, the DAC, the
// retrace status of the capture layer and the window geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>

#include "capture.h"
#include "dac.h"
#include "geometry.h"
#include "intro.h"  // wait_for_retrace, the wait the driver and set_palette share
#include "refresh.h"
#include "vga.h"

namespace {

TEST(RefreshClock, PeriodIsTheDotClockFrame) {
  // 800 x 449 dots at 25.175 MHz, in lowest terms.
  EXPECT_EQ(REFRESH_PERIOD_NUM * VGA_DOT_CLOCK_HZ, REFRESH_PERIOD_DEN * VGA_DOTS_PER_LINE * VGA_LINES_PER_FRAME);
  EXPECT_EQ(std::gcd(REFRESH_PERIOD_NUM, REFRESH_PERIOD_DEN), 1u);
  // One 1150-frame sequence, one refresh a frame: 16.41 s.
  EXPECT_EQ((refresh_boundary_ns(1150) + 5000000) / 10000000, 1641u);
  EXPECT_LT(RETRACE_NS, refresh_boundary_ns(1));
}

TEST(RefreshClock, BoundariesComeFromTheirIndexWithoutDrift) {
  const uint64_t one = 1000000000ull * VGA_DOTS_PER_LINE * VGA_LINES_PER_FRAME / VGA_DOT_CLOCK_HZ;
  EXPECT_EQ(refresh_boundary_ns(0), 0u);
  EXPECT_EQ(refresh_boundary_ns(1), one);
  EXPECT_EQ(refresh_boundary_ns(125875), 1796000000000ull);
  // A day and more of refreshes later, the same fraction of a period.
  EXPECT_EQ(refresh_boundary_ns(125875ull * 100 + 1), 179600000000000ull + one);
}

TEST(RefreshClock, BoundaryAtATime) {
  for (uint64_t k : {1ull, 2ull, 1150ull, 125875ull, 987654321ull}) {
    const uint64_t t = refresh_boundary_ns(k);
    EXPECT_EQ(refresh_boundary_at(t), k);
    EXPECT_EQ(refresh_boundary_at(t - 1), k - 1);
    EXPECT_EQ(refresh_boundary_at(t + 1), k);
  }
}

TEST(RefreshClock, DacLevelsToEightBits) {
  for (int v = 0; v < 64; ++v) {
    EXPECT_EQ(dac_level_8bit(static_cast<uint8_t>(v)), std::lround(v * 255.0 / 63.0)) << "level " << v;
  }
  EXPECT_EQ(dac_level_8bit(63), 255);
}

std::string dac_entry(const uint8_t* level, int k) {
  return std::to_string(level[3 * k]) + "," + std::to_string(level[3 * k + 1]) + "," +
         std::to_string(level[3 * k + 2]);
}

TEST(Dac, DataFollowsTheAddressAndMovesOnAfterBlue) {
  vga_dac dac;
  dac_reset(dac);
  dac_write_address(dac, 254);
  const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xFF};
  for (const uint8_t v : data) dac_write_data(dac, v);
  EXPECT_EQ(dac_entry(dac.level, 254), "1,2,3");
  EXPECT_EQ(dac_entry(dac.level, 255), "4,5,6");
  EXPECT_EQ(dac_entry(dac.level, 0), "7,8,63") << "wraps to entry 0, six bits kept";
  // A new address starts again at red.
  dac_write_address(dac, 9);
  dac_write_data(dac, 10);
  dac_write_address(dac, 9);
  const uint8_t again[] = {20, 21, 22};
  for (const uint8_t v : again) dac_write_data(dac, v);
  EXPECT_EQ(dac_entry(dac.level, 9), "20,21,22");
  EXPECT_EQ(dac_entry(dac.level, 10), "0,0,0");
}

TEST(CaptureLayer, PortsDriveTheDac) {
  capture_start({});
  port_out(PORT_DAC_WRITE_ADDRESS, 40);
  const uint8_t data[] = {11, 12, 13};
  for (const uint8_t v : data) port_out(PORT_DAC_DATA, v);
  const capture_log& log = capture_result();
  const vga_history& pc = vga_record();
  EXPECT_EQ(dac_entry(log.dac.data(), 40), "11,12,13");
  EXPECT_EQ(dac_entry(log.dac.data(), 41), "0,0,0");
  ASSERT_EQ(pc.uploads.size(), 1u);
  EXPECT_EQ(pc.uploads[0].bytes_unmasked, 3u);
}

TEST(Dac, BlockWriteIsTheSameAsSingleWrites) {
  // From any address and any component, short or past entry 255 and round
  // the whole table again; a later single write goes on from the same place.
  struct {
    uint8_t address;
    int before;  // single writes first, leaving the DAC partway into an entry
    int n;
  } const cases[] = {{0, 0, 768}, {128, 0, 381}, {200, 1, 5}, {255, 2, 10}, {254, 0, 2000}, {7, 1, 0}};
  uint8_t bytes[2000];
  for (int i = 0; i < 2000; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 5);  // levels above 63 too
  for (const auto& c : cases) {
    vga_dac single;
    vga_dac block;
    for (vga_dac* d : {&single, &block}) {
      dac_reset(*d);
      dac_write_address(*d, c.address);
      for (int i = 0; i < c.before; ++i) dac_write_data(*d, 50);
    }
    for (int i = 0; i < c.n; ++i) dac_write_data(single, bytes[i]);
    dac_write_block(block, bytes, c.n);
    dac_write_data(single, 33);
    dac_write_data(block, 33);
    SCOPED_TRACE(std::to_string(c.address) + " +" + std::to_string(c.before) + ", " + std::to_string(c.n) + " bytes");
    EXPECT_EQ(0, std::memcmp(single.level, block.level, sizeof single.level));
    EXPECT_EQ(single.write_index, block.write_index);
    EXPECT_EQ(single.component, block.component);
  }
}

TEST(CaptureLayer, BlockOutputLogsAsSingleWrites) {
  uint8_t bytes[381];
  for (int i = 0; i < 381; ++i) bytes[i] = static_cast<uint8_t>(i % 64);
  for (const bool masked : {false, true}) {
    capture_log logs[2];
    vga_history pcs[2];
    for (const bool as_block : {false, true}) {
      capture_start({});
      port_out(PORT_DAC_WRITE_ADDRESS, 128);
      if (masked) disable_interrupts();
      if (as_block) {
        port_out_block(PORT_DAC_DATA, bytes, 381);
      } else {
        for (const uint8_t b : bytes) port_out(PORT_DAC_DATA, b);
      }
      enable_interrupts();
      logs[as_block] = capture_result();
      pcs[as_block] = vga_record();
    }
    SCOPED_TRACE(masked ? "interrupts disabled" : "interrupts enabled");
    EXPECT_EQ(logs[0].dac, logs[1].dac);
    ASSERT_EQ(pcs[1].uploads.size(), 1u);
    EXPECT_EQ(pcs[1].uploads[0].bytes, 381u);
    EXPECT_EQ(pcs[1].uploads[0].bytes_unmasked, masked ? 0u : 381u);
    EXPECT_EQ(pcs[0].uploads[0].bytes_unmasked, pcs[1].uploads[0].bytes_unmasked);
    EXPECT_EQ(dac_entry(logs[1].dac.data(), 128), "0,1,2");
  }
}

// Reads the status until it has the wanted retrace bit; the number of reads.
int wait_status(bool retrace) {
  int reads = 1;
  while (((port_in(PORT_INPUT_STATUS_1) & STATUS_VERTICAL_RETRACE) != 0) != retrace) ++reads;
  return reads;
}

TEST(CaptureLayer, EveryRetraceWaitPassesOneBoundary) {
  // The intro's wait ("let a retrace pass, then catch the next") passes
  // exactly one boundary, from a fresh start, after a stray read or right
  // after another wait, and the status is read only a few times: the clock
  // runs, the caller does not spin.
  struct {
    const char* before;
    int stray_reads;
    uint64_t waits;
  } const cases[] = {{"a fresh start", 0, 0}, {"a stray read", 1, 0}, {"a wait", 0, 1}, {"ten waits", 0, 10}};
  for (const auto& c : cases) {
    capture_start({});
    for (int i = 0; i < c.stray_reads; ++i) port_in(PORT_INPUT_STATUS_1);
    for (uint64_t i = 0; i < c.waits; ++i) wait_for_retrace();
    EXPECT_EQ(capture_result().boundaries, c.waits) << c.before;
    EXPECT_LE(wait_status(false), 3) << c.before;
    EXPECT_LE(wait_status(true), 3) << c.before;
    EXPECT_EQ(capture_result().boundaries, c.waits + 1) << c.before;
  }
}

TEST(CaptureLayer, ShowFrameCopiesAndCounts) {
  // A frame handed over comes on view at the next boundary.
  capture_config config;
  config.keep = {2};
  capture_start(config);
  uint8_t frame[64000];
  for (int i = 0; i < 64000; ++i) frame[i] = static_cast<uint8_t>(i * 7);
  show_frame(frame);
  wait_for_retrace();
  frame[0] = 99;
  show_frame(frame);
  EXPECT_EQ(capture_result().frames_shown, 1u) << "not on view before the boundary";
  wait_for_retrace();
  const capture_log& log = capture_result();
  EXPECT_EQ(log.frames_shown, 2u);
  EXPECT_EQ(0, std::memcmp(video_memory(), frame, sizeof frame));
  ASSERT_EQ(log.kept.size(), 1u);
  EXPECT_EQ(log.kept[0].number, 2u);
  EXPECT_EQ(log.kept[0].pixels[0], 99);
  EXPECT_EQ(0, std::memcmp(log.kept[0].pixels.data(), frame, sizeof frame));
}

TEST(WindowGeometry, DefaultSizeIsTheLargestWholeMultipleThatFits) {
  struct {
    int usable_w, usable_h, w, h;
  } const cases[] = {
      {1280, 1024, 1280, 960}, {1920, 1050, 1280, 960}, {800, 600, 640, 480},
      {3840, 2110, 2560, 1920}, {2560, 1400, 1600, 1200}, {300, 200, 267, 200},
  };
  for (const auto& c : cases) {
    const picture_rect r = default_window(c.usable_w, c.usable_h);
    EXPECT_EQ(r.w, c.w) << c.usable_w << "x" << c.usable_h;
    EXPECT_EQ(r.h, c.h) << c.usable_w << "x" << c.usable_h;
  }
}

TEST(WindowGeometry, WindowWithItsDecorationsIsCentredInTheUsableArea) {
  struct {
    const char* desktop;
    picture_rect usable;
    window_frame frame;
    picture_rect want;
  } const cases[] = {
      {"640x480, title bar", {0, 0, 640, 480}, {21, 1, 5, 1}, {160, 128, 320, 240}},
      {"1366x768, panel below", {0, 0, 1366, 738}, {21, 1, 5, 1}, {363, 137, 640, 480}},
      {"1366x768, no frame", {0, 0, 1366, 768}, {0, 0, 0, 0}, {203, 24, 960, 720}},
      {"1920x1080, title bar", {0, 0, 1920, 1080}, {21, 1, 5, 1}, {320, 68, 1280, 960}},
      {"panel above", {0, 24, 1280, 1000}, {20, 2, 2, 2}, {160, 173, 960, 720}},
      {"second screen", {1920, 0, 1280, 1024}, {0, 0, 0, 0}, {1920, 32, 1280, 960}},
      {"no multiple fits", {0, 0, 320, 240}, {20, 1, 1, 1}, {14, 20, 292, 219}},
      {"frame wider than the desktop", {0, 0, 100, 100}, {60, 60, 60, 60}, {60, 60, 1, 1}},
  };
  for (const auto& c : cases) {
    const picture_rect r = place_window(c.usable, c.frame);
    EXPECT_EQ(r.x, c.want.x) << c.desktop;
    EXPECT_EQ(r.y, c.want.y) << c.desktop;
    EXPECT_EQ(r.w, c.want.w) << c.desktop;
    EXPECT_EQ(r.h, c.want.h) << c.desktop;
  }
}

// Over every usable size in steps and a few frames: the window with its
// frame stays inside, keeps 4:3, and the next larger choice would not fit.
TEST(WindowGeometry, EveryDesktopGetsTheLargestWindowThatFits) {
  const window_frame frames[] = {{0, 0, 0, 0}, {21, 1, 5, 1}, {30, 4, 4, 4}};
  for (const window_frame& f : frames) {
    for (int uw = 200; uw <= 4000; uw += 37) {
      for (int uh = 150; uh <= 2200; uh += 29) {
        const picture_rect u{7, 11, uw, uh};
        const picture_rect r = place_window(u, f);
        const std::string at = std::to_string(uw) + "x" + std::to_string(uh) + " frame top " + std::to_string(f.top);
        const int free_w = uw - f.left - f.right;
        const int free_h = uh - f.top - f.bottom;
        ASSERT_GE(r.x - f.left, u.x) << at;
        ASSERT_GE(r.y - f.top, u.y) << at;
        ASSERT_LE(r.x + r.w + f.right, u.x + u.w) << at;
        ASSERT_LE(r.y + r.h + f.bottom, u.y + u.h) << at;
        ASSERT_LE(std::abs(r.w * 3 - r.h * 4), 3) << at;
        // Centred: the space left on either side differs by at most a pixel.
        ASSERT_LE(std::abs((r.x - f.left - u.x) - (u.x + u.w - r.x - r.w - f.right)), 1) << at;
        ASSERT_LE(std::abs((r.y - f.top - u.y) - (u.y + u.h - r.y - r.h - f.bottom)), 1) << at;
        if (r.w % 320 == 0 && r.h == r.w / 4 * 3) {
          const int n = r.w / 320;
          ASSERT_TRUE(320 * (n + 1) > free_w || 240 * (n + 1) > free_h) << at;
        } else {
          // No multiple fits, and the picture uses the whole width or height.
          ASSERT_TRUE(free_w < 320 || free_h < 240) << at;
          ASSERT_TRUE(r.w == free_w || r.h == free_h) << at;
        }
      }
    }
  }
}

TEST(WindowGeometry, PictureKeepsFourToThreeWithBlackBars) {
  struct {
    int dw, dh;
    picture_rect want;
  } const cases[] = {
      {1280, 960, {0, 0, 1280, 960}},  {1920, 1080, {240, 0, 1440, 1080}}, {1280, 1024, {0, 32, 1280, 960}},
      {500, 1000, {0, 312, 500, 375}}, {641, 480, {0, 0, 640, 480}},      {2560, 1920, {0, 0, 2560, 1920}},
  };
  for (const auto& c : cases) {
    const picture_rect r = fit_picture(c.dw, c.dh);
    const std::string at = std::to_string(c.dw) + "x" + std::to_string(c.dh);
    EXPECT_EQ(r.x, c.want.x) << at;
    EXPECT_EQ(r.y, c.want.y) << at;
    EXPECT_EQ(r.w, c.want.w) << at;
    EXPECT_EQ(r.h, c.want.h) << at;
  }
}

TEST(WindowGeometry, SharpPassUsesTheWholeMultipleAtOrAboveTheSize) {
  struct {
    int picture_h, max_texture, factor;
  } const cases[] = {
      {200, 8192, 1}, {240, 8192, 2}, {400, 8192, 2}, {960, 8192, 5}, {2160, 8192, 11}, {2160, 2048, 6}, {100, 8192, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sharp_scale(c.picture_h, c.max_texture), c.factor) << c.picture_h << " within " << c.max_texture;
  }
}

}  // namespace
