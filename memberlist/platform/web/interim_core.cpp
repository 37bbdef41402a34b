// The VGA layer over a display device, for the page until the shared core
// takes its place: video memory, the DAC, and Input Status #1 reads turned
// into sleeps to the next refresh boundary.
#include <cstdlib>
#include <cstring>

#include "dac.h"
#include "device.h"
#include "refresh.h"
#include "vga.h"

namespace {

uint8_t video[320 * 200];
vga_dac dac;
bool opened = false;
int last_status = -1;
int same_reads = 0;
uint64_t presented = 0;
uint32_t frames = 0;

uint8_t read_status() {
  uint64_t t = device_now_ns();
  uint64_t k = refresh_boundary_at(t);
  bool in_retrace = t < refresh_boundary_ns(k) + RETRACE_NS;
  const int status = in_retrace ? STATUS_VERTICAL_RETRACE : 0;
  if (status == last_status && same_reads >= 2) {
    // A third read of the same state: the caller waits for the other one.
    if (in_retrace) {
      device_sleep_until(refresh_boundary_ns(k) + RETRACE_NS);
      in_retrace = false;
    } else {
      ++k;
      device_sleep_until(refresh_boundary_ns(k));
      in_retrace = true;
    }
  }
  if (in_retrace && k > presented) {
    presented = k;
    device_present(video, dac.level, k);
  }
  const int now = in_retrace ? STATUS_VERTICAL_RETRACE : 0;
  same_reads = now == last_status ? same_reads + 1 : 1;
  last_status = now;
  return static_cast<uint8_t>(now);
}

}  // namespace

uint32_t frame_number_on_view() { return frames; }

void set_video_mode(uint8_t mode) {
  std::memset(video, 0, sizeof video);
  if (mode == 0x13) {
    if (!opened && !device_open()) std::exit(1);
    opened = true;
    dac_reset(dac);
    last_status = -1;
    same_reads = 0;
    presented = 0;
  } else if (opened) {
    device_close();
    opened = false;
  }
}

uint8_t* video_memory() { return video; }
void show_frame(const uint8_t* frame) {
  std::memcpy(video, frame, sizeof video);
  ++frames;
}
void port_out(uint16_t port, uint8_t value) { dac_port_out(dac, port, value); }
void port_out_block(uint16_t port, const uint8_t* bytes, int n) { dac_port_out_block(dac, port, bytes, n); }
uint8_t port_in(uint16_t port) { return port == PORT_INPUT_STATUS_1 ? read_status() : 0xFF; }
void disable_interrupts() {}
void enable_interrupts() {}
bool key_waiting() { return device_key_waiting(); }
uint8_t read_key() {
  while (!device_key_waiting()) device_sleep_until(device_now_ns() + 1000000000ull);
  return device_read_key();
}
void* heap_alloc(uint16_t size) { return std::malloc(size); }
void exit_program(int status) {
  if (opened) device_close();
  std::exit(status);
}
