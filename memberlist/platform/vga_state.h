// What the capture device, tests and benches may see of the PC beyond what
// the intro sees: the frame store, the DAC, and a history of what the intro
// asked of it.
#pragma once
#include <cstdint>
#include <vector>

struct dac_upload {
  uint32_t frames_before;    // frames handed to show_frame before the upload began
  uint8_t first;             // the entry written to the address port
  uint32_t bytes;            // data bytes that followed
  uint32_t bytes_unmasked;   // of those, written with interrupts enabled
  uint64_t boundary;         // refresh boundary it followed
  bool at_retrace_start;     // the last status read saw the retrace begin
};

struct vga_history {
  uint32_t frames_handed = 0;        // show_frame calls
  // Kept only while recording (tests); a window or an endless capture keeps none.
  bool recording = false;
  std::vector<bool> blocks;          // heap requests, granted or not
  std::vector<dac_upload> uploads;
};

// Powers the PC on afresh: black DAC, cleared frame store, earlier heap
// blocks released, an empty history, recording or not.
void vga_power_on(bool recording);
const vga_history& vga_record();
uint8_t* video_memory();     // the frame store show_frame fills, 64,000 bytes
const uint8_t* dac_levels();  // the DAC's 768 6-bit levels as they stand
// From the moment frame n (counted from 1 across repetitions) has been
// handed over, the intro is held: that picture comes on view and stays until
// a key, which then ends the intro as usual. 0: never held.
void vga_hold_at(uint32_t n);
