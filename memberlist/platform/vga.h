// The PC the intro was made for: video modes, the VGA ports it touches, the
// keyboard services, heap blocks and process exit. The intro's code uses only
// these. vga.cpp implements them once for every display device (device.h).
#pragma once
#include <cstdint>

inline constexpr uint16_t PORT_DAC_WRITE_ADDRESS = 0x3C8;
inline constexpr uint16_t PORT_DAC_DATA = 0x3C9;
inline constexpr uint16_t PORT_INPUT_STATUS_1 = 0x3DA;
inline constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;

void set_video_mode(uint8_t mode);      // 0x13: 320x200x256, cleared; 0x03: text, the display goes
// Hands a whole frame of 64,000 palette indices to the display; the picture
// appears at the next refresh boundary.
void show_frame(const uint8_t* frame);
void port_out(uint16_t port, uint8_t value);
// n bytes to one port in order, as n port_out calls would (a string output).
void port_out_block(uint16_t port, const uint8_t* bytes, int n);
uint8_t port_in(uint16_t port);
void disable_interrupts();
void enable_interrupts();
bool key_waiting();                     // a character is waiting, not taken
uint8_t read_key();                     // takes one character, no echo
void* heap_alloc(uint16_t size);        // nullptr when refused
// Ends the program: the display goes, and intro_exit unwinds to main(),
// which returns its status.
[[noreturn]] void exit_program(int status);
struct intro_exit {
  int status;
};
