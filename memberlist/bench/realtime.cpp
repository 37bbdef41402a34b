// memberlist in real time on a virtual X display of its own, run several
// times at three window sizes: the CPU the intro and the X server take per
// second of running, how late the refresh boundaries are served against the
// 70.086 Hz display clock, and how long one whole sequence lasts; beside
// them the X server's CPU when the whole window is shown every refresh. Each
// figure is the median of the runs, with the lowest and highest beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "child_process.h"
#include "intro.h"
#include "proc_stat.h"
#include "refresh.h"

namespace {

// The aims. The intro and the X server together, since the server does the
// copying the intro asks for; lateness at the 99th percentile of a run.
constexpr double AIM_INTRO_CPU = 0.05;
constexpr double AIM_TOTAL_CPU = 0.05;
constexpr double AIM_LATE_MS = 1.0;
// The X server's CPU showing only what changed, against showing the whole
// window every refresh.
constexpr double AIM_DISPLAY_RATIO = 0.5;

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a command on the display to its end (bounded), returning its output.
std::string run_tool(const std::vector<std::string>& args, const virtual_display& d, int* status) {
  const std::string out = temp_file("tool");
  const pid_t pid = spawn(args, environment({"DISPLAY=" + d.name}), out, "/dev/null");
  *status = wait_exit(pid, 30);
  std::string text = slurp(out);
  unlink(out.c_str());
  return text;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

struct intro_run {
  bool ok = false;
  std::string why;
  std::string geometry;
  int status = -1;
  double cpu_per_s = 0;
  double display_cpu_per_s = 0;
  double woke_p99 = 0;       // ms late, from the refresh log
  double presented_p50 = 0;
  double presented_p99 = 0;
  double present_own_p99 = 0;  // from the wake-up to the present done
  size_t served = 0;
  uint64_t skipped = 0;      // boundaries passed without a present
  uint64_t others = 0;       // pictures drawn into the second image
  uint64_t waited = 0;       // pictures drawn only after waiting for the server
  double sequence_off_ms = 0;
  bool sequence_timed = false;
};

// What the refresh log of one run says (refresh_log.h).
void read_log(const std::string& text, intro_run& r) {
  std::vector<double> woke;
  std::vector<double> done;
  std::vector<double> own;
  std::vector<double> frames;
  uint64_t last = 0;
  std::istringstream lines(text);
  std::string kind;
  while (lines >> kind) {
    if (kind == "boundary") {
      unsigned long long k = 0, w = 0, f = 0;
      lines >> k >> w >> f;
      if (last != 0 && k > last + 1) r.skipped += k - last - 1;
      last = k;
      woke.push_back(static_cast<double>(w) / 1e6);
      done.push_back(static_cast<double>(f) / 1e6);
      own.push_back(static_cast<double>(f - w) / 1e6);
    } else if (kind == "frame") {
      unsigned long long t = 0;
      lines >> t;
      frames.push_back(static_cast<double>(t) / 1e9);
    } else if (kind == "other") {
      lines >> r.others >> r.waited;
    } else {
      std::string rest;
      std::getline(lines, rest);
    }
  }
  r.served = woke.size();
  r.woke_p99 = percentile(woke, 0.99);
  r.presented_p50 = percentile(done, 0.5);
  r.presented_p99 = percentile(done, 0.99);
  r.present_own_p99 = percentile(own, 0.99);
  const double period = static_cast<double>(REFRESH_PERIOD_NUM) / static_cast<double>(REFRESH_PERIOD_DEN);
  if (frames.size() > SEQUENCE_FRAMES) {
    r.sequence_timed = true;
    r.sequence_off_ms = (frames[SEQUENCE_FRAMES] - frames[0] - SEQUENCE_FRAMES * period) * 1000;
  }
}

// How a run shows its pictures: the window's own way (only what changed),
// or the floor beside it, the whole window written and shown every refresh.
enum class presenting { changes, whole };

// Runs the intro, logging its refreshes, for `seconds` after its window
// appears (made w x h first where given), then presses a key and waits for
// it to end.
intro_run run_intro(const virtual_display& d, int seconds, presenting how, int w, int h) {
  intro_run r;
  const std::string out = temp_file("out");
  const std::string err = temp_file("err");
  std::vector<std::string> env = {"DISPLAY=" + d.name, "MEMBERLIST_REFRESH_LOG=1"};
  if (how == presenting::whole) env.push_back("MEMBERLIST_PRESENT_WHOLE=1");
  const pid_t intro = spawn({MEMBERLIST_EXE}, environment(env), out, err);
  int searched = -1;
  std::string id =
      run_tool({"timeout", "20", "xdotool", "search", "--sync", "--classname", "^" + std::string(window_class) + "$"}, d,
               &searched);
  id = id.substr(0, id.find('\n'));
  if (searched != 0 || id.empty()) {
    wait_exit(intro, 0);
    r.why = "no window appeared: " + slurp(err);
  } else {
    int ignored = 0;
    if (w > 0) {
      run_tool({"xdotool", "windowsize", "--sync", id, std::to_string(w), std::to_string(h)}, d, &ignored);
      const timespec settle{0, 300000000};  // the first refreshes at the new size repaint it whole
      nanosleep(&settle, nullptr);
    }
    const std::string g = run_tool({"xdotool", "getwindowgeometry", id}, d, &ignored);
    const size_t at = g.find("Geometry: ");
    r.geometry = at == std::string::npos ? "?" : g.substr(at + 10, g.find('\n', at) - at - 10);
    const double t0 = now_s();
    const double c0 = cpu_seconds_exact(intro);
    const double x0 = cpu_seconds_exact(d.pid);
    const timespec span{seconds, 0};
    nanosleep(&span, nullptr);
    const double t1 = now_s();
    const double c1 = cpu_seconds_exact(intro);
    const double x1 = cpu_seconds_exact(d.pid);
    r.cpu_per_s = (c1 - c0) / (t1 - t0);
    r.display_cpu_per_s = (x1 - x0) / (t1 - t0);
    for (int attempt = 0; attempt < 3 && r.status < 0; ++attempt) {
      run_tool({"xdotool", "key", "--window", id, "space"}, d, &ignored);
      r.status = wait_exit(intro, 5, false);
    }
    if (r.status < 0) r.status = wait_exit(intro, 0);
    r.ok = c0 >= 0 && c1 >= 0 && r.status == 0;
    if (!r.ok) r.why = "the intro ended early or badly (status " + std::to_string(r.status) + ")";
  }
  read_log(slurp(err), r);
  if (r.ok && r.served == 0) {
    r.ok = false;
    r.why = "the run logged no refresh boundaries";
  }
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

// One row: median, lowest and highest of a figure over the runs, and the
// aim for the median when there is one.
template <class Figure>
void spread_row(const char* what, const std::vector<intro_run>& runs, Figure figure, double aim = -1) {
  std::vector<double> v;
  for (const intro_run& r : runs) v.push_back(figure(r));
  const double median = percentile(v, 0.5);
  std::printf("  %-36s %9.4f %9.4f %9.4f", what, median, percentile(v, 0), percentile(v, 1));
  if (aim > 0) std::printf("  < %-6g %s", aim, median < aim ? "met" : "MISS");
  std::printf("\n");
}

// Runs at one window size: each run of the window's own presenting is
// followed by one of the floor, so that both see the same machine.
bool screen_figures(const char* screen, int w, int h, int runs, int seconds) {
  std::vector<intro_run> done;
  std::vector<intro_run> whole;
  std::string display;
  {
    const virtual_display d(screen);
    if (d.name.empty()) {
      std::printf("Real time: Xvfb did not start: %s\n", slurp(d.log).c_str());
      return false;
    }
    display = d.name;
    for (int i = 0; i < runs; ++i) {
      for (const presenting how : {presenting::changes, presenting::whole}) {
        std::vector<intro_run>& into = how == presenting::changes ? done : whole;
        into.push_back(run_intro(d, seconds, how, w, h));
        if (!into.back().ok) {
          std::printf("Real time on %s: %s\n", screen, into.back().why.c_str());
          return false;
        }
      }
    }
  }  // the display stops here, before the figures are worked out
  std::printf("Real time under Xvfb (%s, screen %s), window %s: %d runs of %d s after the window appears\n",
              display.c_str(), screen, done[0].geometry.c_str(), runs, seconds);
  std::printf("  %-36s %9s %9s %9s  %s\n", "", "median", "lowest", "highest", "aim");
  spread_row("intro, CPU s per s", done, [](const intro_run& r) { return r.cpu_per_s; }, AIM_INTRO_CPU);
  spread_row("Xvfb, CPU s per s", done, [](const intro_run& r) { return r.display_cpu_per_s; });
  spread_row("intro + Xvfb, CPU s per s", done,
             [](const intro_run& r) { return r.cpu_per_s + r.display_cpu_per_s; }, AIM_TOTAL_CPU);
  spread_row("woken for the boundary, 99th, ms late", done, [](const intro_run& r) { return r.woke_p99; },
             AIM_LATE_MS);
  spread_row("picture presented, median, ms late", done, [](const intro_run& r) { return r.presented_p50; });
  spread_row("picture presented, 99th, ms late", done, [](const intro_run& r) { return r.presented_p99; },
             AIM_LATE_MS);
  spread_row("present itself, 99th, ms", done, [](const intro_run& r) { return r.present_own_p99; });
  spread_row("boundaries passed without a present", done,
             [](const intro_run& r) { return static_cast<double>(r.skipped); });
  spread_row("pictures drawn into the second image", done,
             [](const intro_run& r) { return static_cast<double>(r.others); });
  spread_row("pictures that waited for the server", done,
             [](const intro_run& r) { return static_cast<double>(r.waited); });
  if (std::all_of(done.begin(), done.end(), [](const intro_run& r) { return r.sequence_timed; })) {
    spread_row("one whole sequence, ms off 16.4083 s", done, [](const intro_run& r) { return r.sequence_off_ms; });
  } else {
    std::printf("  runs shorter than one whole sequence (16.4 s): its length is not timed\n");
  }
  std::printf("  the floor, the whole window shown every refresh, run after each of the runs above:\n");
  spread_row("Xvfb, CPU s per s, whole window", whole, [](const intro_run& r) { return r.display_cpu_per_s; });
  spread_row("picture presented, 99th, whole window", whole, [](const intro_run& r) { return r.presented_p99; });
  spread_row("present itself, 99th, whole window", whole, [](const intro_run& r) { return r.present_own_p99; });
  std::vector<double> ratio;
  for (size_t i = 0; i < done.size(); ++i) {
    ratio.push_back(whole[i].display_cpu_per_s > 0 ? done[i].display_cpu_per_s / whole[i].display_cpu_per_s : 0);
  }
  std::printf("  %-36s %9.4f %9.4f %9.4f  <= %-5g %s\n", "Xvfb CPU, changes / whole window", percentile(ratio, 0.5),
              percentile(ratio, 0), percentile(ratio, 1), AIM_DISPLAY_RATIO,
              percentile(ratio, 0.5) <= AIM_DISPLAY_RATIO ? "met" : "MISS");
  std::printf("\n");
  return true;
}

}  // namespace

bool realtime_figures(int runs, int seconds) {
  // The default window on a 1280x1024 desktop, a window made 1920x1080 on a
  // screen of that size, and the smallest window.
  return screen_figures("1280x1024x24", 0, 0, runs, seconds) &&
         screen_figures("1920x1080x24", 1920, 1080, runs, seconds) && screen_figures("400x300x24", 0, 0, runs, seconds);
}
