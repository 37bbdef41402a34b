/*
 * Gathers timing marks in two vectors as the run goes and prints them only when refresh_log_write
 * is called, so no output is written between frames.
 */
#include "refresh_log.h"

#include <cstdio>
#include <vector>

namespace {

struct boundary_mark {
  uint64_t boundary, woke_late, done_late;
};
std::vector<boundary_mark> boundaries;
std::vector<uint64_t> frames;

}  // namespace

void refresh_log_boundary(uint64_t boundary, uint64_t boundary_ns, uint64_t woke_ns, uint64_t done_ns) {
  // Reserved once, so that logging costs no allocation in the frame loop.
  if (boundaries.capacity() == 0) boundaries.reserve(1 << 16);
  // Unsigned subtraction, so neither time may precede boundary_ns: a boundary at 1000, woken 1400,
  // done 2100 is kept as 400 and 1100.
  boundaries.push_back({boundary, woke_ns - boundary_ns, done_ns - boundary_ns});
}

void refresh_log_frame(uint64_t t_ns) {
  if (frames.capacity() == 0) frames.reserve(1 << 16);
  frames.push_back(t_ns);
}

void refresh_log_write() {
  for (const boundary_mark& b : boundaries) {
    std::fprintf(stderr, "boundary %llu %llu %llu\n", static_cast<unsigned long long>(b.boundary),
                 static_cast<unsigned long long>(b.woke_late), static_cast<unsigned long long>(b.done_late));
  }
  for (const uint64_t t : frames) std::fprintf(stderr, "frame %llu\n", static_cast<unsigned long long>(t));
  // Emptied so that a second call prints only newer marks; the reserved capacity stays.
  boundaries.clear();
  frames.clear();
}
