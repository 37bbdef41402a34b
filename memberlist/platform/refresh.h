// The display clock of mode 13h: a 25.175 MHz dot clock, 800 dots a line and
// 449 lines a frame, so a refresh every 800 x 449 / 25,175,000 = 1796/125875 s
// (about 70.086 Hz).
#pragma once
#include <cstdint>

inline constexpr uint64_t VGA_DOT_CLOCK_HZ = 25175000;
inline constexpr uint64_t VGA_DOTS_PER_LINE = 800;
inline constexpr uint64_t VGA_LINES_PER_FRAME = 449;
// The refresh period in lowest terms: REFRESH_PERIOD_NUM / REFRESH_PERIOD_DEN seconds.
inline constexpr uint64_t REFRESH_PERIOD_NUM = 1796;
inline constexpr uint64_t REFRESH_PERIOD_DEN = 125875;
// The vertical retrace pulse: two lines at the start of each refresh.
inline constexpr uint64_t RETRACE_NS = 2 * VGA_DOTS_PER_LINE * 1000000000ull / VGA_DOT_CLOCK_HZ;

// Time of refresh boundary k after the clock's start, in nanoseconds, rounded
// down; computed from k alone, so a long run does not drift.
uint64_t refresh_boundary_ns(uint64_t k);
// The last boundary at or before t nanoseconds after the start.
uint64_t refresh_boundary_at(uint64_t t_ns);
