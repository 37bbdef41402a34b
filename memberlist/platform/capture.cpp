// The capture implementation of the VGA layer. Time passes only when the
// intro waits for a retrace, one refresh period per boundary, so a run is
// the same on every machine and takes no longer than its work.
#include "capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "dac.h"
#include "png_writer.h"
#include "vga.h"

namespace {

capture_config config;
capture_log record;
vga_dac dac;
bool in_retrace = false;
int last_status = -1;  // the value the last read of Input Status #1 gave; -1 none yet
int same_reads = 0;    // how many reads in a row gave it
bool interrupts_on = true;
uint32_t keys_pending = 0;
bool key_after_given = false;
std::vector<std::unique_ptr<uint8_t[]>> heap;

std::string png_path(uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%05u.png", static_cast<unsigned>(number));
  return config.dir + name;
}

}  // namespace

void capture_start(const capture_config& c) {
  config = c;
  record = capture_log{};
  dac_reset(dac);
  in_retrace = false;
  last_status = -1;
  same_reads = 0;
  interrupts_on = true;
  keys_pending = c.key_at_start ? 1 : 0;
  key_after_given = false;
  heap.clear();
}

const capture_log& capture_result() {
  std::memcpy(record.dac.data(), dac.level, sizeof dac.level);
  return record;
}

void set_video_mode(uint8_t mode) {
  record.modes.push_back(mode);
  record.video.fill(0);  // a mode switch clears the screen
}

uint8_t* video_memory() { return record.video.data(); }

void show_frame(const uint8_t* frame) {
  std::memcpy(record.video.data(), frame, record.video.size());
  const uint32_t n = ++record.frames_shown;
  record.frame_boundary.push_back(record.boundaries);
  if (std::find(config.keep.begin(), config.keep.end(), n) != config.keep.end()) {
    shown_frame kept{n, std::vector<uint8_t>(record.video.begin(), record.video.end()), {}};
    std::memcpy(kept.dac.data(), dac.level, sizeof dac.level);
    record.kept.push_back(std::move(kept));
  }
  if (!config.dir.empty() && n >= config.first && n <= config.last && record.error.empty()) {
    record.error = write_frame_png(png_path(n), record.video.data(), dac.level);
    if (!record.error.empty()) keys_pending = 1;  // end the run as a key would
  }
  if (config.key_after != 0 && n >= config.key_after && !key_after_given) {
    key_after_given = true;
    ++keys_pending;
  }
}

void port_out(uint16_t port, uint8_t value) {
  if (port == PORT_DAC_WRITE_ADDRESS) {
    dac_write_address(dac, value);
    record.uploads.push_back({record.frames_shown, value, 0, 0, record.boundaries, in_retrace});
  } else if (port == PORT_DAC_DATA) {
    dac_write_data(dac, value);
    if (!record.uploads.empty()) {
      ++record.uploads.back().bytes;
      if (interrupts_on) ++record.uploads.back().bytes_unmasked;
    }
  }
}

void port_out_block(uint16_t port, const uint8_t* bytes, int n) {
  if (port != PORT_DAC_DATA || n <= 0) {
    for (int i = 0; i < n; ++i) port_out(port, bytes[i]);
    return;
  }
  dac_write_block(dac, bytes, n);
  if (!record.uploads.empty()) {
    record.uploads.back().bytes += static_cast<uint32_t>(n);
    if (interrupts_on) record.uploads.back().bytes_unmasked += static_cast<uint32_t>(n);
  }
}

uint8_t port_in(uint16_t port) {
  if (port != PORT_INPUT_STATUS_1) return 0xFF;
  // A third read in a row of the same state means the caller waits for the
  // other one: the clock runs on to that change instead of the caller spinning.
  const int status = in_retrace ? STATUS_VERTICAL_RETRACE : 0;
  if (status == last_status && same_reads >= 2) {
    if (in_retrace) {
      in_retrace = false;
    } else {
      in_retrace = true;
      ++record.boundaries;
    }
  }
  const int now = in_retrace ? STATUS_VERTICAL_RETRACE : 0;
  same_reads = now == last_status ? same_reads + 1 : 1;
  last_status = now;
  return static_cast<uint8_t>(now);
}

void disable_interrupts() { interrupts_on = false; }
void enable_interrupts() { interrupts_on = true; }

bool key_waiting() { return keys_pending > 0; }

uint8_t read_key() {
  ++record.key_reads;
  if (keys_pending == 0) return 0;  // nothing will ever be typed here
  --keys_pending;
  return ' ';
}

void* heap_alloc(uint16_t size) {
  const bool refused = config.refuse_block == static_cast<int>(record.blocks.size()) + 1;
  record.blocks.push_back(!refused);
  if (refused) return nullptr;
  // Fresh blocks hold leftovers, as a real PC's memory does; the intro must clear them.
  heap.push_back(std::make_unique<uint8_t[]>(size));
  std::memset(heap.back().get(), 0xA5, size);
  return heap.back().get();
}

void exit_program(int status) { throw intro_exit{status}; }
