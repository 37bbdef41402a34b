// The capture device, for tests and the capture tool: no window and no
// waiting. Its clock is virtual and jumps to each time slept until, so a run
// is the same on every machine and takes no longer than its work. Every
// picture that comes on view is counted, and chosen ones are kept or written
// as PNG files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vga.h"
#include "vga_state.h"

struct capture_config {
  // Frames first..last (counted from 1 at start, across repetitions) are
  // written as dir/frame-NNNNN.png; no files when dir is empty.
  uint32_t first = 0;
  uint32_t last = 0;
  std::string dir;
  std::vector<uint32_t> keep;  // frames whose picture and DAC are kept in memory
  uint32_t key_after = 0;      // a key is waiting once this frame is on view; 0: never
  bool key_at_start = false;   // a key is waiting before anything runs
  // The per-frame lists (frame_boundary here, the PC's uploads and blocks in
  // vga_record()) are kept: off for runs of any length.
  bool history = true;
};

struct shown_frame {
  uint32_t number;
  std::vector<uint8_t> pixels;  // the video memory, 64,000 palette indices
  std::array<uint8_t, 768> dac;  // the DAC's 6-bit levels in effect
};

struct capture_log {
  std::vector<uint8_t> modes;        // video modes set, in order
  std::vector<uint64_t> frame_boundary;  // per frame: the boundary it came on view at
  std::vector<shown_frame> kept;
  uint32_t frames_shown = 0;         // the number of the last frame on view
  uint32_t key_reads = 0;
  uint64_t boundaries = 0;           // refresh boundaries passed
  std::array<uint8_t, 768> dac{};    // the DAC's levels as they stand
  std::string error;                 // a PNG that could not be written
};

// Powers the PC on afresh (vga_power_on): black DAC, cleared video memory,
// clock at 0, empty log, earlier heap blocks released.
void capture_start(const capture_config& config);
const capture_log& capture_result();
