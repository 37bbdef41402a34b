// When each refresh boundary was served, for memberlist-bench: with
// MEMBERLIST_REFRESH_LOG in the environment, the window writes to standard
// error as it closes, in nanoseconds after the display clock's start, one line each:
//   boundary K WOKE_NS DONE_NS   (lateness of the wake-up and of the finished present)
//   frame T_NS                   (a present that changed the picture)
//   other N WAITED               (pictures drawn into a second image, as the
//                                 display was still reading the first; and
//                                 those drawn only after waiting for it)
// Without it nothing is kept.
#pragma once
#include <cstdint>

void refresh_log_start();
void refresh_log_boundary(uint64_t boundary, uint64_t boundary_ns, uint64_t woke_ns, uint64_t done_ns);
void refresh_log_frame(uint64_t t_ns);
void refresh_log_waits(uint64_t others, uint64_t waited);
void refresh_log_write();
