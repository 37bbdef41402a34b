// Until the VGA core is shared between devices: the PC under the intro over
// the terminal device alone, with the window's retrace emulation (the third
// read of a retrace state in a row sleeps to its change), so the terminal
// device can be run and tested on its own. Also holds a frame on view.
#include <cstdlib>
#include <cstring>

#include "dac.h"
#include "refresh.h"
#include "terminal.h"
#include "vga.h"

uint32_t interim_hold_at = 0;

namespace {

uint8_t video[64000];
vga_dac dac;
int last_status = -1;
int same_reads = 0;
uint64_t presented = 0;
uint32_t frames_shown = 0;
void* blocks[8];
int block_count = 0;

uint8_t read_status() {
  const uint64_t t = terminal_now_ns();
  uint64_t k = refresh_boundary_at(t);
  bool in_retrace = t < refresh_boundary_ns(k) + RETRACE_NS;
  const int status = in_retrace ? STATUS_VERTICAL_RETRACE : 0;
  if (status == last_status && same_reads >= 2) {
    if (in_retrace) {
      terminal_sleep_until(refresh_boundary_ns(k) + RETRACE_NS);
      in_retrace = false;
    } else {
      ++k;
      terminal_sleep_until(refresh_boundary_ns(k));
      in_retrace = true;
    }
  }
  if (in_retrace && k > presented) {
    presented = k;
    terminal_present(video, dac.level, k);
  }
  const int now = in_retrace ? STATUS_VERTICAL_RETRACE : 0;
  same_reads = now == last_status ? same_reads + 1 : 1;
  last_status = now;
  return static_cast<uint8_t>(now);
}

}  // namespace

void set_video_mode(uint8_t mode) {
  std::memset(video, 0, sizeof video);
  if (mode == 0x13) {
    if (!terminal_open()) std::exit(1);
    dac_reset(dac);
    last_status = -1;
    same_reads = 0;
    presented = 0;
    terminal_present(video, dac.level, 0);
  } else {
    terminal_close();
  }
}

uint8_t* video_memory() { return video; }
void show_frame(const uint8_t* frame) {
  std::memcpy(video, frame, sizeof video);
  ++frames_shown;
}
void port_out(uint16_t port, uint8_t value) { dac_port_out(dac, port, value); }
void port_out_block(uint16_t port, const uint8_t* bytes, int n) { dac_port_out_block(dac, port, bytes, n); }
uint8_t port_in(uint16_t port) { return port == PORT_INPUT_STATUS_1 ? read_status() : 0xFF; }
void disable_interrupts() {}
void enable_interrupts() {}

bool key_waiting() {
  if (interim_hold_at != 0 && frames_shown >= interim_hold_at) {
    // Held: the frame goes on view at the next boundary and stays until a key.
    const uint64_t k = refresh_boundary_at(terminal_now_ns()) + 1;
    terminal_sleep_until(refresh_boundary_ns(k));
    terminal_present(video, dac.level, k);
    while (!terminal_key_waiting()) {
      terminal_sleep_until(terminal_now_ns() + 1000000000ull);
      terminal_present(video, dac.level, refresh_boundary_at(terminal_now_ns()));
    }
    return true;
  }
  return terminal_key_waiting();
}

uint8_t read_key() { return terminal_read_key(); }

void* heap_alloc(uint16_t size) {
  if (block_count == 8) return nullptr;
  void* p = std::malloc(size);
  if (p != nullptr) blocks[block_count++] = p;
  return p;
}

void exit_program(int status) {
  terminal_close();
  std::exit(status);
}
