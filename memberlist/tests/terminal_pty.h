// A program run in a pseudo-terminal of its own, and the far end of it: a
// relay that reads what the program writes (at a link's pace if asked) and
// answers the terminal queries it finds, as a terminal would.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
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

// Starts args[0] as a session leader with the pty on standard input,
// output and errors, as its controlling terminal unless asked not to; as
// the user and group `run_as` when one is given (as su and sudo -u leave a
// program on a terminal that belongs to another user).
inline pty_child spawn_in_pty(const std::vector<std::string>& args, const std::vector<std::string>& env, int cols,
                              int rows, int cell_w, int cell_h, bool controlling = true, int run_as = -1) {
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
  std::vector<char*> argv = c_strings(args), envp = c_strings(env);
  c.pid = fork();
  if (c.pid == 0) {
    setsid();
    const int s = open(c.slave_name.c_str(), controlling ? O_RDWR : O_RDWR | O_NOCTTY);
    if (s < 0) _exit(126);
    if (controlling) ioctl(s, TIOCSCTTY, 0);
    dup2(s, 0);
    dup2(s, 1);
    dup2(s, 2);
    if (s > 2) close(s);
    if (run_as >= 0 && (setgid(static_cast<gid_t>(run_as)) != 0 || setuid(static_cast<uid_t>(run_as)) != 0)) _exit(125);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return c;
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
      const std::string queries[] = {"\x1b[5n", "\x1b[c", "\x1b]4;0;?\x1b\\", "\x1b[6n"};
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
      } else if (is("\x1b]4;0;?\x1b\\") && answer_palette) {
        answer("\x1b]4;0;rgb:0000/0000/0000\x1b\\");
      }
      scanned = at + 1;
    }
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
