// Sixel at sizes up to 2100x1575 pixels keeps the display clock: through a
// pty answering like xterm as a VT340, the refresh log the program writes
// says that no picture went after a newer one was due, that the frame on
// view stays within two refreshes of the clock, and that at least 20
// pictures a second went.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "child_process.h"
#include "terminal_log.h"

namespace {

const std::string EXE = TERMINAL_EXE;
constexpr double SECONDS = 11;

struct size_case {
  const char* name;
  int cols, rows, cw, ch;
  int px_w;  // the picture's width the plan gives
};

TEST(TerminalSixel, EverySizeKeepsTheClock) {
  // Cells of 10x20 pixels; the last row stays free under the picture.
  const size_case cases[] = {
      {"1000x750", 100, 39, 10, 20, 1000},
      {"1400x1050", 140, 54, 10, 20, 1400},
      {"2100x1575", 210, 80, 10, 20, 2100},
  };
  // All three at once: each has its own pty and clock.
  std::vector<std::future<std::pair<terminal_log, std::string>>> runs;
  for (const size_case& k : cases) {
    runs.push_back(std::async(std::launch::async, [k] {
      std::string failure;
      terminal_log log = sixel_relay_run(EXE, k.cols, k.rows, k.cw, k.ch, SECONDS, &failure);
      return std::make_pair(log, failure);
    }));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const size_case& k = cases[i];
    SCOPED_TRACE(k.name);
    const auto [log, failure] = runs[i].get();
    ASSERT_EQ(failure, "");
    EXPECT_NE(log.summary.find(" " + std::to_string(k.px_w) + "x"), std::string::npos) << log.summary;
    ASSERT_FALSE(log.pictures.empty());
    ASSERT_FALSE(log.offers.empty());
    EXPECT_EQ(late_pictures(log), 0) << "pictures sent after a newer one was due";
    // From 1 s on (past the queries) to the key.
    const uint64_t from = 1000000000ull;
    const uint64_t to = static_cast<uint64_t>(SECONDS * 1e9) - 200000000ull;
    int sent = 0;
    for (const terminal_log::mark& p : log.pictures) sent += p.at >= from && p.at < to;
    const double per_s = sent / (static_cast<double>(to - from) / 1e9);
    std::printf("[ figures  ] sixel %s: %.1f pictures a second;", k.name, per_s);
    for (uint64_t t = 2000000000ull; t < to; t += 2000000000ull) {
      std::printf(" at %llu s frame %llu on view, %llu due;", static_cast<unsigned long long>(t / 1000000000ull),
                  static_cast<unsigned long long>(frame_on_view(log, t)),
                  static_cast<unsigned long long>(frame_due(log, t)));
      EXPECT_LE(frame_due(log, t), frame_on_view(log, t) + 2) << "at " << t / 1000000000ull << " s";
      EXPECT_LE(frame_on_view(log, t), frame_due(log, t)) << "at " << t / 1000000000ull << " s";
    }
    std::printf("\n[ figures  ] %s\n", log.summary.c_str());
    EXPECT_GE(per_s, 20);
  }
}

}  // namespace
