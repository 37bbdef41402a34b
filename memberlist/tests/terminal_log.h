// What the terminal device tells at its close with MEMBERLIST_REFRESH_LOG
// set: the pictures it sent and the new pictures it was handed, read back
// here; and a run of the real program in a pty answering like xterm as a
// VT340 with sixel, for the tests and the bench.
#pragma once
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "refresh.h"
#include "terminal_pty.h"

struct terminal_log {
  std::string summary;  // the run's line: encoder, size, frames, bytes
  struct mark {
    uint64_t frame;
    uint64_t at;  // picture: when it went (ns); offer: the refresh boundary
  };
  std::vector<mark> pictures;
  std::vector<mark> offers;
};

inline terminal_log parse_terminal_log(const std::string& text) {
  terminal_log log;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    unsigned long long a = 0;
    unsigned long long b = 0;
    if (std::sscanf(line.c_str(), "picture %llu %llu", &a, &b) == 2) {
      log.pictures.push_back({a, b});
    } else if (std::sscanf(line.c_str(), "offer %llu %llu", &a, &b) == 2) {
      log.offers.push_back({a, b});
    } else if (line.rfind("terminal ", 0) == 0) {
      log.summary = line;
    }
  }
  return log;
}

// The intro's frame number on view at t ns (the last picture sent by then; 0 none).
inline uint64_t frame_on_view(const terminal_log& log, uint64_t t) {
  uint64_t n = 0;
  for (const terminal_log::mark& p : log.pictures) {
    if (p.at <= t) n = p.frame;
  }
  return n;
}

// The frame the clock says at t: the intro's first frame, one on for each refresh since.
inline uint64_t frame_due(const terminal_log& log, uint64_t t) {
  if (log.offers.empty()) return 0;
  return log.offers.front().frame + refresh_boundary_at(t) - log.offers.front().at;
}

// Pictures sent at or after the boundary of a newer picture handed over.
inline int late_pictures(const terminal_log& log) {
  int late = 0;
  size_t next = 0;
  for (const terminal_log::mark& p : log.pictures) {
    while (next < log.offers.size() && log.offers[next].frame <= p.frame) ++next;
    if (next < log.offers.size() && p.at >= refresh_boundary_ns(log.offers[next].at)) ++late;
  }
  return late;
}

// memberlist --terminal in a pty of cols x rows cells of cw x ch pixels whose
// far end answers as xterm -ti vt340 with 256 colour registers and room for
// the whole text area, read as fast as it comes, for `seconds`; then a key.
// The log comes back through the pty, after the main screen.
inline terminal_log sixel_relay_run(const std::string& exe, int cols, int rows, int cw, int ch, double seconds,
                                    std::string* failure) {
  pty_child c = spawn_in_pty({exe, "--terminal"},
                             environment({"TERM=xterm", "LC_ALL=C.UTF-8", "MEMBERLIST_REFRESH_LOG=1"}), cols, rows,
                             cw, ch);
  terminal_log log;
  if (c.pid <= 0) {
    *failure = "did not start";
    return log;
  }
  terminal_relay relay;
  relay.master = c.master;
  relay.attributes = "\x1b[?63;1;2;4;6;9;15;22c";
  relay.graphics_answers =
      "\x1b[?1;0;256S\x1b[?2;0;" + std::to_string(cols * cw) + ";" + std::to_string(rows * ch) + "S";
  relay.pump(seconds);
  relay.answer("x");
  const size_t keyed = relay.stream.size();
  for (int i = 0; i < 100 && !relay.ended && relay.stream.find("\x1b[?1049l", keyed) == std::string::npos; ++i) {
    relay.pump(0.1);
  }
  relay.pump(0.5);  // the log behind it
  const int status = wait_exit(c.pid, 10);
  close(c.master);
  close(c.slave);
  const size_t back = relay.stream.rfind("\x1b[?1049l");
  if (status != 0 || back == std::string::npos) {
    *failure = "status " + std::to_string(status) + (back == std::string::npos ? ", no main screen" : "");
    return log;
  }
  log = parse_terminal_log(relay.stream.substr(back + 8));
  if (log.summary.rfind("terminal sixel ", 0) != 0) *failure = "not sixel: " + log.summary;
  return log;
}
