// The PC under the intro for tests and the capture tool: no window and no
// waiting. The refresh clock advances one period whenever the intro waits for
// a retrace; every frame shown is recorded, and chosen frames are kept or
// written as PNG files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// exit_program throws this instead of ending the process.
struct intro_exit {
  int status;
};

struct capture_config {
  // Frames first..last (counted from 1 at start, across repetitions) are
  // written as dir/frame-NNNNN.png; no files when dir is empty.
  uint32_t first = 0;
  uint32_t last = 0;
  std::string dir;
  std::vector<uint32_t> keep;  // frames whose picture and DAC are kept in memory
  uint32_t key_after = 0;      // a key is waiting once this frame is shown; 0: never
  bool key_at_start = false;   // a key is waiting before anything runs
  int refuse_block = 0;        // 1 or 2: that heap request is refused
};

struct shown_frame {
  uint32_t number;
  std::vector<uint8_t> pixels;  // the video memory, 64,000 palette indices
  std::array<uint8_t, 768> dac;  // the DAC's 6-bit levels in effect
};

struct dac_upload {
  uint32_t frames_before;    // frames shown before the upload began
  uint8_t first;             // the entry written to the address port
  uint32_t bytes;            // data bytes that followed
  uint32_t bytes_unmasked;   // of those, written with interrupts enabled
  uint64_t boundary;         // refresh boundary it followed
  bool at_retrace_start;     // the last status read saw the retrace begin
};

struct capture_log {
  std::vector<uint8_t> modes;        // video modes set, in order
  std::vector<bool> blocks;          // heap requests, granted or not
  std::vector<dac_upload> uploads;
  std::vector<uint64_t> frame_boundary;  // per frame shown: the boundaries passed so far
  std::vector<shown_frame> kept;
  uint32_t frames_shown = 0;
  uint32_t key_reads = 0;
  uint64_t boundaries = 0;           // refresh boundaries passed
  std::array<uint8_t, 64000> video{};
  std::array<uint8_t, 768> dac{};
  std::string error;                 // a PNG that could not be written
};

// Powers the PC on afresh: black DAC, cleared video memory, clock at 0,
// empty log, earlier heap blocks released.
void capture_start(const capture_config& config);
const capture_log& capture_result();
