// memberlist in real time on a virtual X display of its own: the CPU it
// takes per second of running, how late the refresh boundaries are served
// against the 70.086 Hz display clock, and how long one whole sequence lasts.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "intro.h"
#include "refresh.h"

namespace {

std::string temp_file(const char* what) {
  std::string t = std::string("/tmp/memberlist-bench-") + what + "-XXXXXX";
  const int fd = mkstemp(t.data());
  if (fd >= 0) close(fd);
  return t;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts args[0] from PATH with extra variables, output and errors to files.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& vars, const std::string& out,
            const std::string& err, int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int o = open(out.c_str(), O_WRONLY | O_TRUNC);
  const int e = open(err.c_str(), O_WRONLY | O_TRUNC);
  const int in = open("/dev/null", O_RDONLY);
  if (o < 0 || e < 0 || in < 0) _exit(126);
  dup2(in, 0);
  dup2(o, 1);
  dup2(e, 2);
  if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
  for (const std::string& v : vars) putenv(const_cast<char*>(v.c_str()));
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Exit status, 128 + signal, or -1 if still running after `seconds`
// (killed then, unless asked not to).
int wait_exit(pid_t pid, double seconds, bool kill_late = true) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      if (!kill_late) return -1;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    const timespec ts{0, 5000000};
    nanosleep(&ts, nullptr);
  }
}

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// User + system CPU seconds of a process so far, from /proc; -1 if gone.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream fields(text.substr(close_paren + 2));
  std::string f;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  // Fields from the state (3rd) on; utime and stime are the 14th and 15th.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct display {
  pid_t pid = -1;
  std::string name;
  std::string log;
};

// Xvfb on a display number it picks itself.
display start_display() {
  display d;
  d.log = temp_file("xvfb");
  int fds[2];
  if (pipe(fds) != 0) return d;
  d.pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                {}, "/dev/null", d.log, fds[1]);
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) == 1) {
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') != std::string::npos) d.name = ":" + number.substr(0, number.find('\n'));
  return d;
}

void stop_display(display& d) {
  if (d.pid > 0) {
    kill(d.pid, SIGTERM);
    wait_exit(d.pid, 10);
  }
  unlink(d.log.c_str());
}

// Runs a command on the display to its end (bounded), returning its output.
std::string run_tool(const std::vector<std::string>& args, const display& d, int* status) {
  const std::string out = temp_file("tool");
  const pid_t pid = spawn(args, {"DISPLAY=" + d.name}, out, "/dev/null");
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
intro_run run_intro(const char* exe, const display& d, int seconds) {
  intro_run r;
  const std::string out = temp_file("out");
  const std::string err = temp_file("err");
  const pid_t intro = spawn({exe}, {"DISPLAY=" + d.name}, out, err);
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
  display d = start_display();
  if (d.name.empty()) {
    std::printf("Real time: Xvfb did not start: %s\n", slurp(d.log).c_str());
    stop_display(d);
    return false;
  }
  std::printf("Real time under Xvfb (%s, screen 1280x1024x24), %d s of each build after its window appears\n",
              d.name.c_str(), seconds);
  const intro_run plain = run_intro(MEMBERLIST_EXE, d, seconds);
  const intro_run timed = run_intro(MEMBERLIST_TIMED_EXE, d, seconds);
  stop_display(d);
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
  std::printf("  window %s; exit status after the key: memberlist %d, bench build %d\n", geometry.c_str(),
              plain.status, timed.status);
  std::printf("  %-34s %8s %8s  %s\n", "CPU seconds per second", "intro", "Xvfb", "aim (intro < 0.05)");
  std::printf("  %-34s %8.4f %8.4f  %s\n", "memberlist", plain.cpu_per_s, plain.display_cpu_per_s,
              plain.cpu_per_s < 0.05 ? "met" : "MISS");
  std::printf("  %-34s %8.4f %8.4f\n", "bench build (refresh log)", timed.cpu_per_s, timed.display_cpu_per_s);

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
    std::printf("  the bench build logged no refresh boundaries\n");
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
