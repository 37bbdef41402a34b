// A program run in a pseudo-terminal of its own, and the far end of it: a
// relay that reads what the program writes (at a link's pace if asked) and
// answers the terminal queries it finds, as a terminal would.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"

extern char** environ;

struct pty_child {
  pid_t pid = -1;
  int master = -1;
  int slave = -1;  // our own open of the terminal, to read its settings
  std::string slave_name;
};

// In a forked child: the terminal s on standard input, output and errors, then
// the program, as the user and group `run_as` when one is given (as su and
// sudo -u leave a program on a terminal that belongs to another user).
[[noreturn]] inline void exec_on(int s, std::vector<char*>& argv, std::vector<char*>& envp, int run_as = -1) {
  dup2(s, 0);
  dup2(s, 1);
  dup2(s, 2);
  if (s > 2) close(s);
  if (run_as >= 0 && (setgid(static_cast<gid_t>(run_as)) != 0 || setuid(static_cast<uid_t>(run_as)) != 0)) _exit(125);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// A new pty of cols x rows cells of cell_w x cell_h pixels, its slave opened
// too (not as a controlling terminal); slave -1 when it could not be had.
inline pty_child open_pty(int cols, int rows, int cell_w, int cell_h) {
  pty_child c;
  c.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (c.master < 0 || grantpt(c.master) != 0 || unlockpt(c.master) != 0) return c;
  c.slave_name = ptsname(c.master);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_xpixel = static_cast<unsigned short>(cols * cell_w);
  ws.ws_ypixel = static_cast<unsigned short>(rows * cell_h);
  ioctl(c.master, TIOCSWINSZ, &ws);
  c.slave = open(c.slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return c;
}

// Starts args[0] as a session leader with the pty on standard input,
// output and errors, as its controlling terminal unless asked not to; as
// the user and group `run_as` when one is given.
inline pty_child spawn_in_pty(const std::vector<std::string>& args, const std::vector<std::string>& env, int cols,
                              int rows, int cell_w, int cell_h, bool controlling = true, int run_as = -1) {
  pty_child c = open_pty(cols, rows, cell_w, cell_h);
  if (c.slave < 0) return c;
  std::vector<char*> argv = c_strings(args), envp = c_strings(env);
  c.pid = fork();
  if (c.pid == 0) {
    setsid();
    const int s = open(c.slave_name.c_str(), controlling ? O_RDWR : O_RDWR | O_NOCTTY);
    if (s < 0) _exit(126);
    if (controlling) ioctl(s, TIOCSCTTY, 0);
    exec_on(s, argv, envp, run_as);
  }
  return c;
}

// As a job-control shell runs a command: the session leader (pid) holds the
// pty and puts the command (job) in a process group of its own in the
// foreground; when the job stops it takes the terminal back, and on SIGUSR1
// gives it to the job again and continues it, as `fg` does.
struct pty_job {
  pty_child shell;
  pid_t job = -1;
};

inline pty_job spawn_job_in_pty(const std::vector<std::string>& args, const std::vector<std::string>& env, int cols,
                                int rows, int cell_w, int cell_h) {
  pty_job j;
  j.shell = open_pty(cols, rows, cell_w, cell_h);
  if (j.shell.slave < 0) return j;
  // The shell's part runs in the forked child, before and instead of exec.
  std::vector<char*> argv = c_strings(args), envp = c_strings(env);
  int report[2];
  if (pipe(report) != 0) return j;
  j.shell.pid = fork();
  if (j.shell.pid == 0) {
    setsid();
    const int s = open(j.shell.slave_name.c_str(), O_RDWR);
    if (s < 0) _exit(126);
    ioctl(s, TIOCSCTTY, 0);
    signal(SIGTTOU, SIG_IGN);  // a shell sets the foreground from the background
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      tcsetpgrp(s, getpgrp());
      signal(SIGTTOU, SIG_DFL);
      sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
      exec_on(s, argv, envp);
    }
    setpgid(job, job);
    tcsetpgrp(s, job);
    if (write(report[1], &job, sizeof job) != sizeof job) _exit(125);
    for (;;) {
      int status = 0;
      const pid_t r = waitpid(job, &status, WUNTRACED);
      if (r < 0) _exit(124);
      if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
      if (WIFSIGNALED(status)) _exit(128 + WTERMSIG(status));
      if (WIFSTOPPED(status)) {
        tcsetpgrp(s, getpgrp());
        int sig = 0;
        sigwait(&usr1, &sig);
        tcsetpgrp(s, job);
        kill(-job, SIGCONT);
      }
    }
  }
  close(report[1]);
  if (read(report[0], &j.job, sizeof j.job) != sizeof j.job) j.job = -1;
  close(report[0]);
  return j;
}

// Whether process `pid` is stopped (state T in /proc).
inline bool process_stopped(pid_t pid) {
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  const size_t close_paren = stat.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < stat.size() && stat[close_paren + 2] == 'T';
}

inline uint64_t steady_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

struct terminal_relay {
  int master = -1;
  double bytes_per_s = 0;  // 0: read as fast as it comes
  bool answer_palette = true;
  bool answers = true;  // false: a terminal that answers no query at all
  bool utf8 = true;     // a half block takes one column (else three, one a byte)
  std::string attributes = "\x1b[?62;22c";  // a VT220 with colour, no sixel
  std::string graphics_answers;               // to each XTSMGRAPHICS query, in turn ("" none)
  // The palette as a terminal keeps it: answered to OSC 4 queries, set by
  // OSC 4, put back to the terminal's defaults by OSC 104. Its user set
  // every entry to a colour of their own before the run.
  std::vector<std::string> palette = user_palette();
  static std::vector<std::string> some_palette(int shift) {
    std::vector<std::string> p(256);
    for (int k = 0; k < 256; ++k) {
      const int v = (k + shift) & 255;
      char s[40];
      std::snprintf(s, sizeof s, "rgb:%02x%02x/%02x%02x/%02x%02x", v, v, 255 - v, 255 - v, v / 2, v / 2);
      p[static_cast<size_t>(k)] = s;
    }
    return p;
  }
  static std::vector<std::string> default_palette() { return some_palette(0); }
  static std::vector<std::string> user_palette() { return some_palette(77); }
  // One OSC 4 or 104 string's body, as a terminal takes it.
  void palette_string(bool reset, const std::string& body) {
    if (reset) {
      const std::vector<std::string> d = default_palette();
      if (body.empty()) palette = d;
      for (size_t p = 0; p < body.size();) {
        const size_t semi = body.find(';', p);
        const int k = std::atoi(body.substr(p, semi - p).c_str());
        if (k >= 0 && k < 256) palette[static_cast<size_t>(k)] = d[static_cast<size_t>(k)];
        p = semi == std::string::npos ? body.size() : semi + 1;
      }
      return;
    }
    for (size_t p = 0; p < body.size();) {
      const size_t semi = body.find(';', p);
      if (semi == std::string::npos) return;
      const int k = std::atoi(body.substr(p, semi - p).c_str());
      const size_t next = body.find(';', semi + 1);
      const std::string colour = body.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
      if (k >= 0 && k < 256) {
        if (colour == "?") {
          if (answer_palette) answer("\x1b]4;" + std::to_string(k) + ";" + palette[static_cast<size_t>(k)] + "\x1b\\");
        } else {
          palette[static_cast<size_t>(k)] = colour;
        }
      }
      p = next == std::string::npos ? body.size() : next + 1;
    }
  }
  std::string stream;             // everything read
  size_t scanned = 0;             // queries looked for up to here
  std::vector<size_t> frame_ends;  // offsets just after each status request
  int status_requests = 0;
  int requests_with_more_behind = 0;  // status requests read with bytes already written after them
  size_t most_waiting = 0;            // the most bytes seen queued in the pty at once
  bool ended = false;                 // the program's side is gone
  double budget = 0;
  uint64_t last_ns = 0;

  void answer(const std::string& s) {
    if (!answers && s.rfind("\x1b", 0) == 0) return;
    if (write(master, s.data(), s.size()) < 0) ended = true;
  }

  // Looks for the queries in what has been read; `more_waiting` says
  // whether bytes were left unread in the pty behind this read.
  void scan(bool more_waiting) {
    while (scanned < stream.size()) {
      const size_t at = stream.find('\x1b', scanned);
      if (at == std::string::npos) {
        scanned = stream.size();
        return;
      }
      const std::string rest = stream.substr(at, 16);
      auto is = [&rest](const std::string& q) { return rest.compare(0, q.size(), q) == 0; };
      auto partial = [&rest](const std::string& q) { return q.compare(0, rest.size(), rest) == 0; };
      if (is("\x1b]4;") || is("\x1b]104")) {
        const size_t end = stream.find("\x1b\\", at);
        if (end == std::string::npos) return;  // the rest to come
        const bool reset = is("\x1b]104");
        size_t body = at + (reset ? 5 : 4);
        if (reset && body < end && stream[body] == ';') ++body;
        palette_string(reset, stream.substr(body, end - body));
        scanned = end + 2;
        continue;
      }
      const size_t graphics_end = rest.find_first_not_of("0123456789;", 3);
      if (is("\x1b[?") && graphics_end != std::string::npos && rest[graphics_end] == 'S') {
        // An XTSMGRAPHICS query, answered as the terminal would.
        if (!graphics_answers.empty()) {
          const size_t cut = graphics_answers.find('S') + 1;
          answer(graphics_answers.substr(0, cut));
          graphics_answers.erase(0, cut);
        }
      }
      const std::string queries[] = {"\x1b[5n", "\x1b[c", "\x1b]4;", "\x1b]104", "\x1b[6n"};
      bool waiting_for_more = false;
      for (const std::string& q : queries) {
        if (rest.size() < q.size() && partial(q)) waiting_for_more = true;
      }
      if (waiting_for_more) return;
      if (is("\x1b[5n")) {
        ++status_requests;
        frame_ends.push_back(at + 4);
        if (at + 4 < stream.size() || more_waiting) ++requests_with_more_behind;
        answer("\x1b[0n");
      } else if (is("\x1b[c")) {
        answer(attributes);
      } else if (is("\x1b[6n")) {
        answer(utf8 ? "\x1b[1;2R" : "\x1b[1;4R");
      }
      scanned = at + 1;
    }
  }

  // Reads and answers until `text` appears after offset `from`, for at most
  // `limit` seconds: the seconds it took, or -1.
  double pump_until(const std::string& text, size_t from, double limit) {
    const uint64_t start = steady_ns();
    while (steady_ns() - start < static_cast<uint64_t>(limit * 1e9) && !ended) {
      pump(0.02);
      if (stream.find(text, from) != std::string::npos) return static_cast<double>(steady_ns() - start) / 1e9;
    }
    return -1;
  }

  // Reads and answers for `seconds`, or until the program's side closes.
  void pump(double seconds) {
    const uint64_t until = steady_ns() + static_cast<uint64_t>(seconds * 1e9);
    if (last_ns == 0) last_ns = steady_ns();
    while (!ended) {
      const uint64_t now = steady_ns();
      if (now >= until) return;
      if (bytes_per_s > 0) {
        budget = std::min(budget + bytes_per_s * static_cast<double>(now - last_ns) / 1e9, bytes_per_s / 50);
      }
      last_ns = now;
      pollfd p{master, POLLIN, 0};
      const int wait_ms = bytes_per_s > 0 && budget < 1 ? 2 : 10;
      if (poll(&p, 1, wait_ms) <= 0) continue;
      if (bytes_per_s > 0 && budget < 1) continue;
      int queued = 0;
      ioctl(master, FIONREAD, &queued);
      most_waiting = std::max(most_waiting, static_cast<size_t>(queued));
      char buf[65536];
      size_t want = sizeof buf;
      if (bytes_per_s > 0) want = std::min(want, static_cast<size_t>(budget));
      const ssize_t n = read(master, buf, want);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        ended = true;
        return;
      }
      budget -= static_cast<double>(n);
      stream.append(buf, static_cast<size_t>(n));
      int left = 0;
      ioctl(master, FIONREAD, &left);
      scan(left > 0);
    }
  }
};
