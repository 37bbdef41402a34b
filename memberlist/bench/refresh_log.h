// Bench builds of the window only: when each refresh boundary was served and
// each frame handed over, in nanoseconds after the display clock's start.
// Written to standard error as the window closes, one line each:
//   boundary K WOKE_NS DONE_NS   (lateness of the wake-up and of the finished present)
//   frame T_NS
#pragma once
#include <cstdint>

void refresh_log_boundary(uint64_t boundary, uint64_t boundary_ns, uint64_t woke_ns, uint64_t done_ns);
void refresh_log_frame(uint64_t t_ns);
void refresh_log_write();
