// The SDL2 window as a display device: the procedures of device.h under
// their own names, so that a program can hold this device beside another.
#pragma once
#include <cstdint>

bool window_open();
void window_present(const uint8_t* frame, const uint8_t* levels, uint64_t boundary);
bool window_key_waiting();
uint8_t window_read_key();
uint64_t window_now_ns();
void window_sleep_until(uint64_t t_ns);
void window_close();
