// The PC the intro was made for: video modes, video memory, the VGA ports it
// touches, the keyboard services, heap blocks and process exit. The intro's
// code uses only these; one implementation is linked into each program
// (sdl.cpp for the window, capture.cpp for tests and the capture tool).
#pragma once
#include <cstdint>

inline constexpr uint16_t PORT_DAC_WRITE_ADDRESS = 0x3C8;
inline constexpr uint16_t PORT_DAC_DATA = 0x3C9;
inline constexpr uint16_t PORT_INPUT_STATUS_1 = 0x3DA;
inline constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;

void set_video_mode(uint8_t mode);      // 0x13: 320x200x256, cleared; 0x03: text, the window goes
uint8_t* video_memory();                // 64,000 bytes, shown as written
void show_frame(const uint8_t* frame);  // block copy of 64,000 bytes to video memory
void port_out(uint16_t port, uint8_t value);
// n bytes to one port in order, as n port_out calls would (a string output).
void port_out_block(uint16_t port, const uint8_t* bytes, int n);
uint8_t port_in(uint16_t port);
void disable_interrupts();
void enable_interrupts();
bool key_waiting();                     // a character is waiting, not taken
uint8_t read_key();                     // takes one character, no echo
void* heap_alloc(uint16_t size);        // nullptr when refused
[[noreturn]] void exit_program(int status);
