// The display device under the VGA layer: what one kind of screen does with
// the pictures the PC makes, and the keys and time it gives back. Exactly one
// device is linked into a program (sdl/ for the window, capture/ for tests
// and the capture tool); the rest of the PC (vga.cpp) is shared by all.
#pragma once
#include <cstdint>

bool device_open();  // false: this device cannot open here; it has printed one line saying why
// The picture on view from refresh boundary `boundary` on: 64,000 palette indices and
// the DAC's 768 6-bit levels (entry k at 3k..3k+2) in effect for it.
void device_present(const uint8_t* frame, const uint8_t* levels, uint64_t boundary);
bool device_key_waiting();  // handles the device's pending events (window, resize); true when a key waits
uint8_t device_read_key();  // takes one key
uint64_t device_now_ns();   // the device's clock in ns since open (virtual for capture)
void device_sleep_until(uint64_t t_ns);  // returns at t, or sooner when a key or event arrives; never spins
void device_close();
// Refresh boundary k is at refresh_boundary_ns(k) on the device clock (refresh.h).
