// The capture device: a frame is taken when it first comes on view, numbered
// as the intro handed it over.
#include "capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device.h"
#include "png_writer.h"
#include "refresh.h"

namespace {

// Stands in for a screen using memory alone: capture_start resets the state below, device_present
// files pictures into the log, and capture_result completes the log and hands it out. Time moves
// forward only in device_sleep_until. Key presses are just a count, which device_read_key takes
// down one at a time.
capture_config config;
capture_log record;
uint64_t clock_ns = 0;
uint32_t keys_pending = 0;
bool key_after_given = false;

std::string png_path(uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%05u.png", static_cast<unsigned>(number));
  return config.dir + name;
}

}  // namespace

void capture_start(const capture_config& c) {
  vga_power_on(c.history);
  config = c;
  record = capture_log{};
  clock_ns = 0;
  keys_pending = c.key_at_start ? 1 : 0;
  key_after_given = false;
}

// The DAC levels and boundary count are brought up to date only here, so call it again after
// further running.
const capture_log& capture_result() {
  std::memcpy(record.dac.data(), dac_levels(), record.dac.size());
  record.boundaries = refresh_boundary_at(clock_ns);
  return record;
}

bool device_open() {
  record.modes.push_back(0x13);
  clock_ns = 0;
  return true;
}

void device_present(const uint8_t* frame, const uint8_t* levels, uint64_t boundary) {
  // Numbers may skip: going from 3 to 5 logs one boundary, and frame 4 is never kept or written.
  const uint32_t n = vga_record().frames_handed;
  if (n == record.frames_shown) return;  // the same picture stays on view
  record.frames_shown = n;
  if (config.history) record.frame_boundary.push_back(boundary);
  if (std::find(config.keep.begin(), config.keep.end(), n) != config.keep.end()) {
    shown_frame kept{n, std::vector<uint8_t>(frame, frame + 64000), {}};
    std::memcpy(kept.dac.data(), levels, kept.dac.size());
    record.kept.push_back(std::move(kept));
  }
  // The first failed write stays in record.error and stops later ones.
  if (!config.dir.empty() && n >= config.first && n <= config.last && record.error.empty()) {
    record.error = write_frame_png(png_path(n), frame, levels);
    if (!record.error.empty()) keys_pending = 1;  // end the run as a key would
  }
  // At or past key_after, since that exact frame may be skipped; the flag gives the key once.
  if (config.key_after != 0 && n >= config.key_after && !key_after_given) {
    key_after_given = true;
    ++keys_pending;
  }
}

bool device_key_waiting() { return keys_pending > 0; }

uint8_t device_read_key() {
  ++record.key_reads;
  if (keys_pending == 0) return 0;  // nothing will ever be typed here
  --keys_pending;
  return ' ';
}

uint64_t device_now_ns() { return clock_ns; }

// A time already past leaves the clock alone, so it never runs backwards here.
void device_sleep_until(uint64_t t_ns) { clock_ns = std::max(clock_ns, t_ns); }

void device_close() { record.modes.push_back(0x03); }
