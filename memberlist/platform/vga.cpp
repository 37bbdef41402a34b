// The PC under the intro, the same for every display device: the frame store
// show_frame fills, the DAC behind its ports, the heap, and the retrace
// emulation that turns status reads into sleeping until the next boundary,
// where the picture is handed to the device.
#include "vga.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "dac.h"
#include "device.h"
#include "refresh.h"
#include "vga_state.h"

namespace {

uint8_t video[320 * 200];  // the frame store
vga_dac dac;
bool device_is_open = false;
bool interrupts_on = true;
vga_history history;
// Heap blocks live to the end of the program, released with it.
std::unique_ptr<uint8_t[]> blocks[8];
size_t block_count = 0;

// The retrace emulation: the status read last, how many reads in a row gave
// it, the boundary it fell in, and the last boundary presented.
int last_status = -1;  // -1: none yet
int same_reads = 0;
uint64_t boundary = 0;
uint64_t presented = 0;

void reset_retrace() {
  last_status = -1;
  same_reads = 0;
  boundary = 0;
  presented = 0;
}

// The one place a picture reaches the display.
void present(uint64_t k) {
  presented = k;
  device_present(video, dac.level, k);
}

uint8_t read_status() {
  const uint64_t t = device_now_ns();
  uint64_t k = refresh_boundary_at(t);
  bool in_retrace = t < refresh_boundary_ns(k) + RETRACE_NS;
  const int status = in_retrace ? STATUS_VERTICAL_RETRACE : 0;
  if (status == last_status && same_reads >= 2) {
    // A third read in a row of the same state: the caller waits for the
    // other one, so sleep until it arrives. A wake-up before it (a key, an
    // event) leaves the state as it was for the next read.
    const uint64_t until = in_retrace ? refresh_boundary_ns(k) + RETRACE_NS : refresh_boundary_ns(k + 1);
    device_sleep_until(until);
    if (device_now_ns() >= until) {
      if (!in_retrace) ++k;
      in_retrace = !in_retrace;
    }
  }
  // Shown as it stands at the boundary: what is handed over or uploaded from
  // here on belongs to the next picture.
  if (in_retrace && k > presented) present(k);
  boundary = k;
  const int now = in_retrace ? STATUS_VERTICAL_RETRACE : 0;
  same_reads = now == last_status ? same_reads + 1 : 1;
  last_status = now;
  return static_cast<uint8_t>(now);
}

uint32_t hold_at = 0;

// The held picture on view at the next boundary and again after every
// wake-up (a resized terminal or window draws it anew), until a key.
void hold() {
  uint64_t k = refresh_boundary_at(device_now_ns()) + 1;
  device_sleep_until(refresh_boundary_ns(k));
  while (!device_key_waiting()) {
    if (k > presented) present(k);
    device_sleep_until(device_now_ns() + 250000000);
    k = std::max(refresh_boundary_at(device_now_ns()), presented + 1);
  }
}

void close_device() {
  if (!device_is_open) return;
  device_is_open = false;
  device_close();
}

}  // namespace

void set_video_mode(uint8_t mode) {
  std::memset(video, 0, sizeof video);  // a mode switch clears the screen
  if (mode == 0x13) {
    if (!device_is_open) {
      if (!device_open()) exit_program(1);
      device_is_open = true;
    }
    dac_reset(dac);
    reset_retrace();
    present(0);
  } else {
    close_device();
  }
}

// The picture appears at the next refresh boundary, when a status read finds it.
void show_frame(const uint8_t* frame) {
  std::memcpy(video, frame, sizeof video);
  ++history.frames_handed;
}

void port_out(uint16_t port, uint8_t value) {
  if (history.recording) {
    if (port == PORT_DAC_WRITE_ADDRESS) {
      history.uploads.push_back({history.frames_handed, value, 0, 0, boundary, last_status > 0});
    } else if (port == PORT_DAC_DATA && !history.uploads.empty()) {
      ++history.uploads.back().bytes;
      if (interrupts_on) ++history.uploads.back().bytes_unmasked;
    }
  }
  dac_port_out(dac, port, value);
}

void port_out_block(uint16_t port, const uint8_t* bytes, int n) {
  if (port != PORT_DAC_DATA) {
    for (int i = 0; i < n; ++i) port_out(port, bytes[i]);
    return;
  }
  if (history.recording && !history.uploads.empty() && n > 0) {
    history.uploads.back().bytes += static_cast<uint32_t>(n);
    if (interrupts_on) history.uploads.back().bytes_unmasked += static_cast<uint32_t>(n);
  }
  dac_port_out_block(dac, port, bytes, n);
}

uint8_t port_in(uint16_t port) {
  if (port == PORT_INPUT_STATUS_1) return read_status();
  return 0xFF;
}

// Nothing interrupts the intro: the device's events are taken only inside its calls.
void disable_interrupts() { interrupts_on = false; }
void enable_interrupts() { interrupts_on = true; }

bool key_waiting() {
  if (hold_at != 0 && history.frames_handed >= hold_at && device_is_open) hold();
  return device_key_waiting();
}

void vga_hold_at(uint32_t n) { hold_at = n; }
uint8_t read_key() { return device_read_key(); }

void* heap_alloc(uint16_t size) {
  const bool room = block_count < sizeof blocks / sizeof blocks[0];
  uint8_t* p = room ? new (std::nothrow) uint8_t[size] : nullptr;
  if (history.recording) history.blocks.push_back(p != nullptr);
  if (p == nullptr) return nullptr;
  // Fresh blocks hold leftovers, as a real PC's memory does; the intro must clear them.
  std::memset(p, 0xA5, size);
  blocks[block_count++].reset(p);
  return p;
}

void exit_program(int status) {
  close_device();
  throw intro_exit{status};
}

void vga_power_on(bool recording) {
  close_device();
  std::memset(video, 0, sizeof video);
  dac_reset(dac);
  reset_retrace();
  interrupts_on = true;
  for (size_t i = 0; i < block_count; ++i) blocks[i].reset();
  block_count = 0;
  history = vga_history{};
  history.recording = recording;
}

const vga_history& vga_record() { return history; }
uint8_t* video_memory() { return video; }
const uint8_t* dac_levels() { return dac.level; }
