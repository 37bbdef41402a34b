// Side-by-side timing: two pieces of work measured in alternating batches in
// the same run, so that both see the same machine, caches and clock speed.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

// Keeps the compiler from dropping or merging writes to memory at p.
inline void touch(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

struct paired_ns {
  double work;   // median nanoseconds per call
  double floor;  // the same for the floor
};

// Runs `batch` calls of each, `trials` times over, after a few warm-up
// rounds; set_up runs before each batch of `work`, outside the timing.
template <class SetUp, class Work, class Floor>
paired_ns measure_pair(SetUp set_up, Work work, Floor floor, int batch, int trials) {
  using clock = std::chrono::steady_clock;
  std::vector<double> w;
  std::vector<double> f;
  for (int t = -3; t < trials; ++t) {
    set_up();
    const auto a = clock::now();
    for (int i = 0; i < batch; ++i) work();
    const auto b = clock::now();
    for (int i = 0; i < batch; ++i) floor();
    const auto c = clock::now();
    if (t < 0) continue;
    w.push_back(std::chrono::duration<double, std::nano>(b - a).count() / batch);
    f.push_back(std::chrono::duration<double, std::nano>(c - b).count() / batch);
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  return {median(w), median(f)};
}
