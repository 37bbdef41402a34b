// The intro in the terminal on standard output: the picture drawn by one of
// the encoders, paced by the display clock, keys read raw from the same
// terminal. The procedures of a display device (device.h), under their own
// names so that a program can hold this device beside the window.
#pragma once
#include <cstdint>

#include "layout.h"

// Set before terminal_open: the encoder to use instead of the one the
// terminal's answers suggest.
extern bool terminal_encoder_forced;
extern term_encoder terminal_encoder_wanted;
// Likewise the cells' shape instead of the one the terminal is known for.
extern bool terminal_shape_forced;
extern term_shape terminal_shape_wanted;

bool terminal_open();
void terminal_present(const uint8_t* frame, const uint8_t* levels, uint64_t boundary);
bool terminal_key_waiting();
uint8_t terminal_read_key();
uint64_t terminal_now_ns();
void terminal_sleep_until(uint64_t t_ns);
void terminal_close();
