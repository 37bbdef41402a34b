// The PC under the intro for the in-process figures: video memory and the
// DAC as plain memory, and a retrace that is always just beginning, so the
// steps cost only their own work and never wait.
#include <cstdlib>
#include <cstring>

#include "dac.h"
#include "vga.h"

namespace {

uint8_t video[64000];
vga_dac dac;
uint8_t status = 0;

}  // namespace

void set_video_mode(uint8_t) { std::memset(video, 0, sizeof video); }
uint8_t* video_memory() { return video; }
void show_frame(const uint8_t* frame) { std::memcpy(video, frame, sizeof video); }

void port_out(uint16_t port, uint8_t value) { dac_port_out(dac, port, value); }
void port_out_block(uint16_t port, const uint8_t* bytes, int n) { dac_port_out_block(dac, port, bytes, n); }

// Alternates, so each wait for a state ends at its first read.
uint8_t port_in(uint16_t port) {
  if (port != PORT_INPUT_STATUS_1) return 0xFF;
  status ^= STATUS_VERTICAL_RETRACE;
  return status;
}

void disable_interrupts() {}
void enable_interrupts() {}
bool key_waiting() { return true; }
uint8_t read_key() { return ' '; }
void* heap_alloc(uint16_t size) { return std::malloc(size); }
void exit_program(int status_code) { std::exit(status_code); }
