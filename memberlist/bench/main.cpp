// memberlist-bench: the intro's figures beside their floors.
//   memberlist-bench              everything
//   memberlist-bench --frames     the in-process figures only
//   memberlist-bench --realtime   the real-time run under Xvfb only
//   --runs=N                      real-time runs at each window size (default 5)
//   --seconds=N                   length of each real-time run (default 20)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench.h"

int main(int argc, char** argv) {
  bool frames = true;
  bool realtime = true;
  int runs = 5;
  int seconds = 20;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) {
      realtime = false;
    } else if (std::strcmp(argv[i], "--realtime") == 0) {
      frames = false;
    } else if (std::strncmp(argv[i], "--seconds=", 10) == 0 && std::atoi(argv[i] + 10) > 0) {
      seconds = std::atoi(argv[i] + 10);
    } else if (std::strncmp(argv[i], "--runs=", 7) == 0 && std::atoi(argv[i] + 7) > 0) {
      runs = std::atoi(argv[i] + 7);
    } else {
      std::fprintf(stderr, "usage: memberlist-bench [--frames | --realtime] [--runs=N] [--seconds=N]\n");
      return 2;
    }
  }
  if (frames) {
    composition_figures();
    conversion_figures(composed_frame());
  }
  if (realtime && !realtime_figures(runs, seconds)) return 1;
  return 0;
}
