/*
 * Keeps timings in memory while pictures are shown and prints them together at the end, so the
 * frame loop does no output. The flag set by refresh_log_start decides whether boundaries and
 * frames are kept, so it must run before them.
 */
#include "refresh_log.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct boundary_mark {
  uint64_t boundary, woke_late, done_late;
};
bool logging = false;
std::vector<boundary_mark> boundaries;
std::vector<uint64_t> frames;
uint64_t others = 0;
uint64_t waits = 0;

}  // namespace

void refresh_log_start() {
  logging = std::getenv("MEMBERLIST_REFRESH_LOG") != nullptr;
  // Reserved once, so that logging costs no allocation in the frame loop.
  if (logging) {
    boundaries.reserve(1 << 16);
    frames.reserve(1 << 16);
  }
}

// Lateness is unsigned, so neither time may precede the boundary: 1000, 1200 and 1500 store 200
// and 500, but an earlier time would wrap to a huge number.
void refresh_log_boundary(uint64_t boundary, uint64_t boundary_ns, uint64_t woke_ns, uint64_t done_ns) {
  if (logging) boundaries.push_back({boundary, woke_ns - boundary_ns, done_ns - boundary_ns});
}

void refresh_log_frame(uint64_t t_ns) {
  if (logging) frames.push_back(t_ns);
}

// Replaces the totals instead of adding to them, so it must be called before refresh_log_write.
void refresh_log_waits(uint64_t other, uint64_t waited) {
  others = other;
  waits = waited;
}

void refresh_log_write() {
  for (const boundary_mark& b : boundaries) {
    std::fprintf(stderr, "boundary %llu %llu %llu\n", static_cast<unsigned long long>(b.boundary),
                 static_cast<unsigned long long>(b.woke_late), static_cast<unsigned long long>(b.done_late));
  }
  for (const uint64_t t : frames) std::fprintf(stderr, "frame %llu\n", static_cast<unsigned long long>(t));
  // The loops above print nothing when logging is off, as their vectors are empty; the totals are
  // stored regardless, so they need this test.
  if (logging) {
    std::fprintf(stderr, "other %llu %llu\n", static_cast<unsigned long long>(others),
                 static_cast<unsigned long long>(waits));
  }
  boundaries.clear();
  frames.clear();
}
