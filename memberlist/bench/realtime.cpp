// memberlist in real time on a virtual X display of its own: the CPU it
// takes per second of running, how late the refresh boundaries are served
// against the 70.086 Hz display clock, and how long one whole sequence lasts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "child_process.h"
#include "intro.h"
#include "proc_stat.h"
#include "refresh.h"

namespace {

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

struct intro_run {
  bool ok = false;
  std::string why;
  std::string geometry;
  double cpu_per_s = 0;
  double display_cpu_per_s = 0;
  int status = -1;
  std::string errors;
};

// Runs one build of the intro for `seconds` after its window appears, then
// presses a key and waits for it to end.
intro_run run_intro(const std::vector<std::string>& env, const virtual_display& d, int seconds) {
  intro_run r;
  const std::string out = temp_file("out");
  const std::string err = temp_file("err");
  const pid_t intro = spawn({MEMBERLIST_EXE}, environment(env), out, err);
  int searched = -1;
  std::string id =
      run_tool({"timeout", "20", "xdotool", "search", "--sync", "--name", "^memberlist$"}, d, &searched);
  id = id.substr(0, id.find('\n'));
  if (searched != 0 || id.empty()) {
    wait_exit(intro, 0);
    r.why = "no window appeared: " + slurp(err);
  } else {
    int ignored = 0;
    r.geometry = run_tool({"xdotool", "getwindowgeometry", id}, d, &ignored);
    const double t0 = now_s();
    const double c0 = cpu_seconds(intro);
    const double x0 = cpu_seconds(d.pid);
    const timespec span{seconds, 0};
    nanosleep(&span, nullptr);
    const double t1 = now_s();
    const double c1 = cpu_seconds(intro);
    const double x1 = cpu_seconds(d.pid);
    r.cpu_per_s = (c1 - c0) / (t1 - t0);
    r.display_cpu_per_s = (x1 - x0) / (t1 - t0);
    for (int attempt = 0; attempt < 3 && r.status < 0; ++attempt) {
      run_tool({"xdotool", "key", "--window", id, "space"}, d, &ignored);
      r.status = wait_exit(intro, 5, false);
    }
    if (r.status < 0) r.status = wait_exit(intro, 0);
    r.ok = c0 >= 0 && c1 >= 0;
    if (!r.ok) r.why = "the intro ended early: " + slurp(err);
  }
  r.errors = slurp(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

void lateness_row(const char* what, const std::vector<double>& ms) {
  const double p99 = percentile(ms, 0.99);
  std::printf("  %-34s %8.3f %8.3f %8.3f  %s\n", what, percentile(ms, 0.5), p99, percentile(ms, 1.0),
              p99 < 1.0 ? "met" : "MISS");
}

}  // namespace

bool realtime_figures(int seconds) {
  intro_run plain, timed;
  {
    const virtual_display d;
    if (d.name.empty()) {
      std::printf("Real time: Xvfb did not start: %s\n", slurp(d.log).c_str());
      return false;
    }
    std::printf("Real time under Xvfb (%s, screen 1280x1024x24), %d s of each build after its window appears\n",
                d.name.c_str(), seconds);
    plain = run_intro({"DISPLAY=" + d.name}, d, seconds);
    timed = run_intro({"DISPLAY=" + d.name, "MEMBERLIST_REFRESH_LOG=1"}, d, seconds);
  }  // the display stops here, before the figures are worked out
  bool ok = true;
  for (const intro_run* r : {&plain, &timed}) {
    if (!r->ok) {
      std::printf("  %s\n", r->why.c_str());
      ok = false;
    }
  }
  if (!ok) return false;

  std::string geometry = plain.geometry;
  const size_t g = geometry.find("Geometry: ");
  geometry = g == std::string::npos ? "?" : geometry.substr(g + 10, geometry.find('\n', g) - g - 10);
  std::printf("  window %s; exit status after the key: memberlist %d, logging its refreshes %d\n", geometry.c_str(),
              plain.status, timed.status);
  std::printf("  %-34s %8s %8s  %s\n", "CPU seconds per second", "intro", "Xvfb", "aim (intro < 0.05)");
  std::printf("  %-34s %8.4f %8.4f  %s\n", "memberlist", plain.cpu_per_s, plain.display_cpu_per_s,
              plain.cpu_per_s < 0.05 ? "met" : "MISS");
  std::printf("  %-34s %8.4f %8.4f\n", "logging its refreshes", timed.cpu_per_s, timed.display_cpu_per_s);

  // The bench build's log: one line per boundary served, one per frame.
  std::vector<double> woke;
  std::vector<double> done;
  std::vector<double> frames;
  uint64_t last = 0;
  uint64_t skipped = 0;
  std::istringstream lines(timed.errors);
  std::string kind;
  while (lines >> kind) {
    if (kind == "boundary") {
      unsigned long long k = 0, w = 0, f = 0;
      lines >> k >> w >> f;
      if (last != 0 && k > last + 1) skipped += k - last - 1;
      last = k;
      woke.push_back(static_cast<double>(w) / 1e6);
      done.push_back(static_cast<double>(f) / 1e6);
    } else if (kind == "frame") {
      unsigned long long t = 0;
      lines >> t;
      frames.push_back(static_cast<double>(t) / 1e9);
    } else {
      std::string rest;
      std::getline(lines, rest);
    }
  }
  if (woke.empty()) {
    std::printf("  the run logged no refresh boundaries\n");
    return false;
  }
  std::printf("  refresh boundaries served: %zu, passed without a present: %llu\n", woke.size(),
              static_cast<unsigned long long>(skipped));
  std::printf("  %-34s %8s %8s %8s  %s\n", "lateness against 70.086 Hz, ms", "median", "99th", "worst",
              "aim (99th < 1 ms)");
  lateness_row("woken for the boundary", woke);
  lateness_row("picture presented", done);

  const double period = static_cast<double>(REFRESH_PERIOD_NUM) / static_cast<double>(REFRESH_PERIOD_DEN);
  const double want = SEQUENCE_FRAMES * period;
  if (frames.size() > SEQUENCE_FRAMES) {
    const double got = frames[SEQUENCE_FRAMES] - frames[0];
    std::printf("  one whole sequence (frame 1 to frame %d): %.4f s against %.4f s (%d refreshes), %+.2f ms\n",
                SEQUENCE_FRAMES + 1, got, want, SEQUENCE_FRAMES, (got - want) * 1000);
  } else {
    std::printf("  only %zu frames shown: no whole sequence to time (needs %d)\n", frames.size(),
                SEQUENCE_FRAMES + 1);
  }
  std::printf("\n");
  return true;
}
