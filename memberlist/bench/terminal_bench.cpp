// memberlist-terminal-bench: what each terminal encoder costs on the intro's
// own 1150 frames (taken from the capture layer), by phase of the timeline:
// bytes a frame and a second at the display's 70.086 Hz, and CPU time a
// frame beside a floor (reading every picture pixel the layout samples,
// which any encoder must do), and beside Debian's chafa drawing the same
// frames at the same sizes where it is installed. Then the frame rate a
// 1 Mbit/s link sustains when, as in the terminal device, a frame is sent
// only once the one before has gone through and frames that find the link
// busy are dropped; sixel at 1000x750 to 2100x1575 through a pty answering
// as a VT340, the frame on view beside the clock's at 5, 10 and 15 s. Last,
// the real program in real terminals (xterm, xterm as a VT340 for sixel,
// kitty) under Xvfb: frames sent and dropped, bytes, and the CPU a second of
// memberlist and of the terminal drawing it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "child_process.h"
#include "proc_stat.h"
#include "dispatch.h"
#include "intro.h"
#include "layout.h"
#include "refresh.h"
#include "terminal_log.h"

namespace {

constexpr double REFRESH_HZ = static_cast<double>(REFRESH_PERIOD_DEN) / REFRESH_PERIOD_NUM;

std::vector<shown_frame> frames;  // frames 1..1150, index = number - 1

void capture_sequence() {
  if (!frames.empty()) return;
  capture_config config;
  for (uint32_t n = 1; n <= SEQUENCE_FRAMES; ++n) config.keep.push_back(n);
  config.key_after = SEQUENCE_FRAMES;
  capture_start(config);
  try {
    intro_main();
  } catch (const intro_exit&) {
  }
  frames = capture_result().kept;
}

struct phase {
  const char* name;
  uint32_t first, last;
};
const phase PHASES[] = {
    {"stars", 1, 35}, {"zoom", 36, 41}, {"cycling", 46, 269}, {"scroll", 300, 1149}};

struct encoder_case {
  std::string name;
  term_encoder encoder;
  term_size size;
  term_shape shape = term_shape::halves;
};
// Every encoder in terminals of 320x100 and 160x50 cells of 8x16 pixels;
// then sixel at 1000x750 and 2100x1575 pixels in cells of 10x20, kitty in
// 130x49 cells, and the cells' other shapes.
const std::vector<encoder_case>& encoder_cases() {
  static const std::vector<encoder_case> cases = [] {
    std::vector<encoder_case> v;
    for (const term_encoder_row& r : TERM_ENCODERS) {
      v.push_back({std::string(r.name) + " 320x100", r.encoder, {320, 100, 8, 16, 0, 0}});
      v.push_back({std::string(r.name) + " 160x50", r.encoder, {160, 50, 8, 16, 0, 0}});
    }
    v.push_back({"sixel 1000x750", term_encoder::sixel, {100, 39, 10, 20, 0, 0}});
    v.push_back({"sixel 2100x1575", term_encoder::sixel, {210, 80, 10, 20, 0, 0}});
    v.push_back({"kitty 130x49", term_encoder::kitty, {130, 49, 8, 16, 0, 0}});
    v.push_back({"quadrants 160x50", term_encoder::cells, {160, 50, 8, 16, 0, 0}, term_shape::quadrants});
    v.push_back({"sextants 160x50", term_encoder::cells, {160, 50, 8, 16, 0, 0}, term_shape::sextants});
    return v;
  }();
  return cases;
}

int64_t case_index(const std::string& name) {
  const std::vector<encoder_case>& cases = encoder_cases();
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].name == name) return static_cast<int64_t>(i);
  }
  std::fprintf(stderr, "memberlist-terminal-bench: no case %s\n", name.c_str());
  std::exit(1);
}
const encoder_case& case_named(const std::string& name) {
  return encoder_cases()[static_cast<size_t>(case_index(name))];
}

void begin(term_encoding& e, const encoder_case& c) { encoder_begin(e, plan_picture(c.encoder, c.size, c.shape)); }

void encode(term_encoding& e, const shown_frame& f, std::string& out) {
  encoder_picture(e, f.pixels.data(), f.dac.data(), out);
}

// Each iteration encodes every frame of the phase in order, from the
// terminal showing the frame before it.
void encode_phase(benchmark::State& state) {
  capture_sequence();
  const encoder_case& c = encoder_cases()[static_cast<size_t>(state.range(0))];
  const phase& p = PHASES[state.range(1)];
  state.SetLabel(c.name + ", " + p.name);
  term_encoding e;
  std::string out;
  out.reserve(1 << 22);
  size_t bytes = 0;
  size_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    begin(e, c);
    out.clear();
    encode(e, frames[p.first - 2 + (p.first == 1 ? SEQUENCE_FRAMES : 0)], out);
    state.ResumeTiming();
    for (uint32_t n = p.first; n <= p.last; ++n) {
      out.clear();
      encode(e, frames[n - 1], out);
      bytes += out.size();
      ++count;
    }
    benchmark::DoNotOptimize(out.data());
  }
  const double per_frame = static_cast<double>(bytes) / static_cast<double>(count);
  state.counters["bytes/frame"] = per_frame;
  state.counters["bytes/s"] = per_frame * REFRESH_HZ;
  state.counters["CPU/frame"] = benchmark::Counter(static_cast<double>(count),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["frames"] = static_cast<double>(count) / static_cast<double>(state.iterations());
}

// The floor: every sampled pixel of the layout read once a frame, through
// the palette for 24-bit colour.
void floor_phase(benchmark::State& state) {
  capture_sequence();
  const encoder_case& c = encoder_cases()[static_cast<size_t>(state.range(0))];
  const phase& p = PHASES[state.range(1)];
  state.SetLabel("floor for " + c.name + ", " + p.name);
  const term_layout l = plan_picture(c.encoder, c.size, c.shape);
  size_t count = 0;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint32_t n = p.first; n <= p.last; ++n) {
      const uint8_t* px = frames[n - 1].pixels.data();
      for (int y = 0; y < l.px_h; ++y) {
        const uint8_t* row = px + l.row_src[static_cast<size_t>(y)] * 320;
        for (int x = 0; x < l.px_w; ++x) sum += row[l.col_src[static_cast<size_t>(x)]];
      }
      ++count;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["CPU/frame"] = benchmark::Counter(static_cast<double>(count),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr int PHASE_COUNT = sizeof PHASES / sizeof PHASES[0];
BENCHMARK(encode_phase)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int64_t>(encoder_cases().size()) - 1, 1),
                   benchmark::CreateDenseRange(0, PHASE_COUNT - 1, 1)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(floor_phase)
    ->ArgsProduct({{case_index("cells 320x100"), case_index("cells 160x50"), case_index("sixel 1000x750"),
                    case_index("sixel 2100x1575")},
                   {0, PHASE_COUNT - 1}})
    ->Unit(benchmark::kMillisecond);

// chafa, where installed, on the same frames (PNG files of the phase, every
// `step`th) at the layout's cells, stretched to them as ours are: its bytes
// and CPU a frame, one process for all of a phase's frames.
void chafa_figures() {
  if (system("command -v chafa >/dev/null 2>&1") != 0) {
    std::printf("\nchafa is not installed: no figures beside it\n");
    return;
  }
  const std::string dir = temp_file("chafa");
  unlink(dir.c_str());
  mkdir(dir.c_str(), 0700);
  struct chafa_case {
    const char* name;
    const char* layout;  // the layout of the encoder case of that name
    std::vector<std::string> options;
  };
  const chafa_case cases[] = {
      {"chafa symbols 24-bit 320x100", "cells 320x100", {"--format=symbols", "--colors=full"}},
      {"chafa symbols 24-bit 160x50", "cells 160x50", {"--format=symbols", "--colors=full"}},
      {"chafa symbols 256 160x50", "cells-256 160x50", {"--format=symbols", "--colors=256"}},
      {"chafa symbols 256 320x100", "cells-256 320x100", {"--format=symbols", "--colors=256"}},
      {"chafa symbols 16 160x50", "cells-16 160x50", {"--format=symbols", "--colors=16"}},
      {"chafa sixels 1000x750", "sixel 1000x750", {"--format=sixels"}},
      {"chafa sixels 160x50", "sixel 160x50", {"--format=sixels"}},
  };
  constexpr uint32_t STEP = 5;
  std::printf("\nchafa %s on the same frames (every %uth), each a whole picture:\n", "1.12", STEP);
  std::printf("  %-30s %-8s %14s %12s\n", "drawing", "phase", "bytes/frame", "CPU ms/frame");
  std::vector<uint8_t> png;
  for (const chafa_case& c : cases) {
    const encoder_case& like = case_named(c.layout);
    const term_layout l = plan_picture(like.encoder, like.size);
    for (const phase& p : PHASES) {
      std::vector<std::string> args = {"chafa", "--animate=off", "--stretch", "--polite=on",
                                       "--size=" + std::to_string(l.cols) + "x" + std::to_string(l.rows)};
      if (term_encoder_of(like.encoder).layout == term_layout_kind::pixels) {
        args.push_back("--font-ratio=1/2");
      }
      args.insert(args.end(), c.options.begin(), c.options.end());
      int count = 0;
      for (uint32_t n = p.first; n <= p.last; n += STEP) {
        const shown_frame& f = frames[n - 1];
        indexed_png(f.pixels.data(), f.dac.data(), png);
        const std::string file = dir + "/" + std::to_string(n) + ".png";
        FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) continue;
        std::fwrite(png.data(), 1, png.size(), out);
        std::fclose(out);
        args.push_back(file);
        ++count;
      }
      const std::string out = dir + "/out";
      const pid_t pid = spawn(args, environment({"TERM=xterm-256color"}), out, "/dev/null");
      int status = 0;
      rusage use{};
      wait4(pid, &status, 0, &use);
      const double cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
      struct stat st{};
      stat(out.c_str(), &st);
      std::printf("  %-30s %-8s %14.0f %12.2f\n", c.name, p.name, static_cast<double>(st.st_size) / count,
                  1000 * cpu / count);
      for (size_t i = 5; i < args.size(); ++i) {
        if (args[i].size() > 4 && args[i].compare(args[i].size() - 4, 4, ".png") == 0) unlink(args[i].c_str());
      }
      unlink(out.c_str());
    }
  }
  rmdir(dir.c_str());
}

// Sixel through a pty answering as xterm -ti vt340, read as fast as it comes,
// from the device's own log: the frame on view and the frame the clock says.
void sixel_clock_figures() {
  struct size_case {
    const char* name;
    int cols, rows;
  };
  const size_case sizes[] = {{"1000x750", 100, 39}, {"1400x1050", 140, 54}, {"2100x1575", 210, 80}};
  std::printf("\nsixel through a pty answering as a VT340 (cells of 10x20), 16 s each:\n");
  for (const size_case& k : sizes) {
    std::string failure;
    const terminal_log log = sixel_relay_run(MEMBERLIST_EXE, k.cols, k.rows, 10, 20, 16, &failure);
    if (!failure.empty()) {
      std::printf("  %-10s %s\n", k.name, failure.c_str());
      continue;
    }
    int sent = 0;
    for (const terminal_log::mark& p : log.pictures) sent += p.at >= 1000000000ull && p.at < 15800000000ull;
    std::printf("  %-10s %5.1f pictures/s, %d late;", k.name, sent / 14.8, late_pictures(log));
    for (uint64_t t = 5; t <= 15; t += 5) {
      std::printf(" %llu s: frame %llu on view, %llu due;", static_cast<unsigned long long>(t),
                  static_cast<unsigned long long>(frame_on_view(log, t * 1000000000ull)),
                  static_cast<unsigned long long>(frame_due(log, t * 1000000000ull)));
    }
    std::printf("\n");
  }
}

// A whole sequence over a link of `bits_per_s`: frame k is due at refresh
// boundary k; it is encoded and sent only when the frame before has drained,
// else dropped (never queued). Encoding time is left out: it is in the
// table above.
void link_figures(double bits_per_s) {
  std::printf("\nOne sequence (1150 frames, %.2f s) over a %.0f kbit/s link, a frame sent only once the one\n"
              "before has drained (no round-trip delay counted), frames that find it busy dropped:\n",
              SEQUENCE_FRAMES / REFRESH_HZ, bits_per_s / 1000);
  std::printf("  %-20s %10s %10s %12s %14s\n", "encoder", "sent", "dropped", "frames/s", "bytes/frame sent");
  for (const encoder_case& c : encoder_cases()) {
    term_encoding e;
    begin(e, c);
    std::string out;
    double link_free = 0;
    size_t sent = 0;
    size_t bytes = 0;
    for (uint32_t n = 1; n <= SEQUENCE_FRAMES; ++n) {
      const double due = static_cast<double>(refresh_boundary_ns(n)) / 1e9;
      if (link_free > due) continue;
      out.clear();
      encode(e, frames[n - 1], out);
      link_free = due + static_cast<double>(out.size()) * 8 / bits_per_s;
      bytes += out.size();
      ++sent;
    }
    const double seconds = SEQUENCE_FRAMES / REFRESH_HZ;
    std::printf("  %-20s %10zu %10zu %12.1f %14.0f\n", c.name.c_str(), sent, SEQUENCE_FRAMES - sent,
                static_cast<double>(sent) / seconds, static_cast<double>(bytes) / static_cast<double>(sent));
  }
}

struct terminal_case {
  const char* name;
  std::vector<std::string> command;  // the terminal, up to the command it runs
};

// The intro for `seconds` in a terminal on the display, then SIGTERM (it
// puts the terminal back and says what it sent, MEMBERLIST_REFRESH_LOG).
void terminal_run(const terminal_case& c, const virtual_display& x, int seconds) {
  const std::string pid_file = temp_file("pid");
  const std::string log = temp_file("log");
  std::vector<std::string> args = c.command;
  args.insert(args.end(), {"sh", "-c", "echo $$ > \"$0\"; exec \"$1\" --terminal 2>\"$2\"", pid_file,
                           MEMBERLIST_EXE, log});
  const pid_t term = spawn(args,
                           environment({"DISPLAY=" + x.name, "LC_ALL=C.UTF-8", "LIBGL_ALWAYS_SOFTWARE=1",
                                        "MEMBERLIST_REFRESH_LOG=1"}),
                           "/dev/null", "/dev/null");
  pid_t intro = 0;
  for (int i = 0; i < 200 && intro == 0; ++i) {
    const std::string t = slurp(pid_file);
    if (!t.empty() && t.back() == '\n') intro = static_cast<pid_t>(std::stol(t));
    usleep(50000);
  }
  if (intro == 0) {
    std::printf("  %-28s did not start\n", c.name);
    kill(term, SIGTERM);
    wait_exit(term, 10);
    return;
  }
  sleep(2);  // past the start-up queries
  const double intro0 = cpu_seconds(intro);
  const double term0 = cpu_seconds(term);
  const auto t0 = std::chrono::steady_clock::now();
  sleep(static_cast<unsigned>(seconds));
  const double intro1 = cpu_seconds(intro);
  const double term1 = cpu_seconds(term);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  kill(intro, SIGTERM);
  for (int i = 0; i < 100 && slurp(log).find('\n') == std::string::npos; ++i) usleep(50000);
  std::string said = slurp(log);
  said = said.substr(0, said.find('\n'));
  kill(term, SIGTERM);
  wait_exit(term, 10);
  std::printf("  %-28s memberlist %5.1f%%  terminal %5.1f%% of a CPU; whole run: %s\n", c.name,
              100 * (intro1 - intro0) / elapsed, 100 * (term1 - term0) / elapsed, said.c_str());
  unlink(pid_file.c_str());
  unlink(log.c_str());
}

void terminal_figures(int seconds) {
  virtual_display x("2048x1700x24");  // room for 330x125 cells of 6x13 pixels
  if (x.name.empty()) {
    std::printf("\nReal terminals: Xvfb did not start\n");
    return;
  }
  std::printf("\nmemberlist --terminal in real terminals on Xvfb, %d s each after start-up (whole run:\n"
              "the device's own count from its start, about %d s more):\n",
              seconds, 2);
  const std::string font = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1";
  const std::vector<std::string> xterm = {"xterm", "-geometry", "330x125+0+0", "-u8", "-fn", font, "-b", "0", "+sb", "-e"};
  const std::vector<std::string> vt340 = {"xterm", "-geometry", "330x125+0+0", "-u8", "-fn", font, "-b", "0", "+sb",
                                          "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-xrm",
                                          "XTerm*maxGraphicSize: 2048x2048", "-e"};
  const std::vector<std::string> small = {"xterm", "-geometry", "170x62+0+0", "-u8", "-fn", font, "-b", "0", "+sb", "-e"};
  const std::vector<std::string> kitty = {"kitty", "--config", "NONE", "-o", "font_size=8", "-o",
                                          "remember_window_size=no", "-o", "initial_window_width=1280", "-o",
                                          "initial_window_height=960"};
  const terminal_case cases[] = {
      {"xterm 330x125, cells", xterm},
      {"xterm 170x62, cells", small},
      {"xterm as VT340, sixel", vt340},
      {"kitty 1280x960, kitty images", kitty},
  };
  for (const terminal_case& c : cases) terminal_run(c, x, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  capture_sequence();
  std::printf("Terminal encoders on the intro's frames; bytes/s at %.3f frames a second.\nencoder:", REFRESH_HZ);
  const std::vector<encoder_case>& cases = encoder_cases();
  for (size_t i = 0; i < cases.size(); ++i) {
    std::printf(" %zu %s%s", i, cases[i].name.c_str(), i + 1 < cases.size() ? "," : "");
  }
  std::printf("\nphase: 0 stars (1-35), 1 zoom (36-41), 2 cycling (46-269), 3 scroll (300-1149)\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  chafa_figures();
  link_figures(1e6);
  sixel_clock_figures();
  terminal_figures(10);
  return 0;
}
