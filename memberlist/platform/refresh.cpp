#include "refresh.h"

uint64_t refresh_boundary_ns(uint64_t k) {
  // Whole seconds per REFRESH_PERIOD_DEN boundaries, then the remainder; the
  // split keeps every product inside 64 bits.
  const uint64_t q = k / REFRESH_PERIOD_DEN;
  const uint64_t r = k % REFRESH_PERIOD_DEN;
  return q * REFRESH_PERIOD_NUM * 1000000000ull +
         r * REFRESH_PERIOD_NUM * 1000000000ull / REFRESH_PERIOD_DEN;
}

uint64_t refresh_boundary_at(uint64_t t_ns) {
  // An estimate from the period in floating point, then made exact.
  const double period_ns = 1e9 * REFRESH_PERIOD_NUM / REFRESH_PERIOD_DEN;
  uint64_t k = static_cast<uint64_t>(static_cast<double>(t_ns) / period_ns);
  while (k > 0 && refresh_boundary_ns(k) > t_ns) --k;
  while (refresh_boundary_ns(k + 1) <= t_ns) ++k;
  return k;
}
