// Start-up and waiting on a pty: the time from starting the process until
// the title screen stands complete on the terminal, and how often a program
// waiting at the title wakes up in 5 s. Beside appgen: the same title shown
// through ncurses, and /bin/true as the floor of starting any process.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cp437.h"
#include "pty_harness.h"
#include "screens.h"
#include "test_support.h"

namespace {

using CLOCK = std::chrono::steady_clock;

bool title_shown(const TERMVIEW& view) {
  for (int cell = 0; cell < 2000; ++cell) {
    const char32_t shown = VIEW_CELL(view, cell % 80 + 1, cell / 80 + 1).character;
    if ((shown == 0 ? U' ' : shown) != CP437_UNICODE[INTROSCREEN[cell * 2]]) return false;
  }
  int column = 0, row = 0;
  VIEW_CURSOR(view, column, row);
  return column == 21 && row == 12;
}

PTYSTART start_of(const char* program) {
  PTYSTART start;
  start.program = program;
  return start;
}

// Milliseconds from the start until the title stands (or the process ended,
// for the floor); negative when it never came.
double time_to_title(const char* program, bool until_exit) {
  PTYRUN run;
  const CLOCK::time_point begin = CLOCK::now();
  if (!PTY_START(run, start_of(program))) return -1;
  bool done;
  if (until_exit) {
    done = waitpid(run.pid, &run.status, 0) == run.pid;
    run.exited = done;
  } else {
    done = PTY_WAIT(run, title_shown);
  }
  const double ms = std::chrono::duration<double, std::milli>(CLOCK::now() - begin).count();
  PTY_STOP(run);
  return done ? ms : -1;
}

struct PROCESS_COUNTS {
  long voluntary = -1, involuntary = -1, cpu_ticks = -1;
};

PROCESS_COUNTS counts(pid_t pid) {
  PROCESS_COUNTS c;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) c.voluntary = std::stol(line.substr(24));
    if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) c.involuntary = std::stol(line.substr(27));
  }
  PROC_STAT stat;
  if (READ_PROC_STAT(pid, stat)) c.cpu_ticks = stat.user_ticks + stat.system_ticks;
  return c;
}

void print_times(const char* name, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  if (times.empty() || times.front() < 0) {
    std::printf("%-28s never showed the title\n", name);
    return;
  }
  std::printf("%-28s %8.2f %8.2f %8.2f %8.2f\n", name, times.front(), times[times.size() / 2],
              times[times.size() * 9 / 10], times.back());
}

}  // namespace

int main() {
  const int RUNS = 30;
  const struct {
    const char* name;
    const char* program;
    bool until_exit;
  } PROGRAMS[] = {{"appgen", APPGEN_PATH, false},
                  {"ncurses, same title", NCURSES_TITLE_PATH, false},
                  {"/bin/true (floor)", "/bin/true", true}};

  std::printf("start until the title stands complete, ms over %d runs on a pty\n", RUNS);
  std::printf("%-28s %8s %8s %8s %8s\n", "program", "min", "median", "p90", "max");
  for (const auto& p : PROGRAMS) {
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) times.push_back(time_to_title(p.program, p.until_exit));
    print_times(p.name, times);
  }

  // Both waiting at their titles side by side for the same 5 s.
  const int SECONDS = 5;
  PTYRUN runs[2];
  PROCESS_COUNTS before[2];
  for (int i = 0; i < 2; ++i) {
    if (!PTY_START(runs[i], start_of(PROGRAMS[i].program)) || !PTY_WAIT(runs[i], title_shown)) {
      std::printf("%s did not show its title\n", PROGRAMS[i].name);
      return 1;
    }
    usleep(100 * 1000);  // past the last write of its start
    before[i] = counts(runs[i].pid);
  }
  sleep(SECONDS);
  std::printf("\nwaiting at the title for %d s: wake-ups (context switches) and CPU time\n", SECONDS);
  std::printf("%-28s %10s %12s %10s\n", "program", "voluntary", "involuntary", "cpu ticks");
  for (int i = 0; i < 2; ++i) {
    const PROCESS_COUNTS after = counts(runs[i].pid);
    std::printf("%-28s %10ld %12ld %10ld\n", PROGRAMS[i].name, after.voluntary - before[i].voluntary,
                after.involuntary - before[i].involuntary, after.cpu_ticks - before[i].cpu_ticks);
    PTY_STOP(runs[i]);
  }
  return 0;
}
