// Many nodes at once: a socket host on loopback starts 200 door sessions
// together, each caller typing a whole artist application at typing speed.
// Printed: each door's private memory (Private_Clean + Private_Dirty from
// /proc/PID/smaps_rollup, taken mid-form), the CPU each application took,
// every key's echo latency (the first byte back after the key) across all
// doors beside one door alone, and any file not byte-exact. One door alone
// types the same application in the same way, run after run (half before
// the many, half after), until its keys number thousands too: a 99th
// percentile of one application's 215 keys rests on two or three of them.
// A key's echo is timed to the moment the kernel took the byte in, beside
// the moment this one program (serving every caller) got round to it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "artist_run.h"
#include "pty_harness.h"
#include "test_support.h"

namespace {

using CLOCK = std::chrono::steady_clock;

const int KEY_INTERVAL_MS = 100;  // ten keys a second on average: a quick typist
const int KEY_JITTER_MS = 40;     // each key up to this much sooner or later, as people type
const int TIMEOUT_MS = 60000;    // for a whole session

double real_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ms_since(CLOCK::time_point t) { return std::chrono::duration<double, std::milli>(CLOCK::now() - t).count(); }

// Where a session stands: waiting for a screen's last cursor move, typing,
// or waiting for its end.
enum PHASE { TITLE, MENU, FORM, TYPING, CLOSING, ENDING, DONE, FAILED };

struct NODE {
  std::string dir;
  pid_t pid = -1;
  int caller = -1;
  PHASE phase = TITLE;
  std::string received;  // everything since the last screen change asked for
  TERMVIEW view;         // the caller's screen, for where the cursor stands
  std::string keys;      // what is still to type in the form
  size_t typed = 0, keys_total = 0;
  bool waiting_echo = false;
  CLOCK::time_point sent, next_key;
  double sent_real_ms = 0;     // the same moment on the clock the kernel stamps arrivals by
  double arrived_real_ms = 0;  // when the kernel took in the first byte since
  long private_kb = -1;
  double cpu_ms = -1;
  bool exact = false;
  int start_offset_ms = 0;  // callers do not type in step: each starts at its own moment
  std::minstd_rand random;
};

long private_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  long total = 0;
  bool any = false;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0) {
      total += std::atol(line.c_str() + line.find(':') + 1);
      any = true;
    }
  return any ? total : -1;
}

// The CPU time a process has had: the scheduler's nanoseconds where the
// kernel keeps them, else the clock ticks of /proc/PID/stat.
double cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  if (in >> ns && ns >= 0) return static_cast<double>(ns) / 1e6;
  PROC_STAT stat;
  if (!READ_PROC_STAT(pid, stat)) return -1;
  return static_cast<double>(stat.user_ticks + stat.system_ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void send_key(NODE& node, const std::string& bytes) {
  if (send(node.caller, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
    node.phase = FAILED;
  node.sent = CLOCK::now();
  node.sent_real_ms = real_ms();
  // What came before the key (the tail of an earlier write) is not its echo.
  node.received.clear();
  node.arrived_real_ms = 0;
}

// Starts a door on a fresh loopback connection, as a socket host does.
bool start_node(NODE& node, int listener, const sockaddr_in& address, int number) {
  char dir[] = "/tmp/appgen-door-bench-XXXXXX";
  if (!mkdtemp(dir)) return false;
  node.dir = dir;
  node.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(node.caller, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  node.view.reply_fd = node.caller;  // a terminal answers where its cursor is
  const int accepted = accept(listener, nullptr, nullptr);
  if (accepted < 0) return false;
  FILE* f = std::fopen((node.dir + "/DOOR32.SYS").c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "2\n%d\n38400\nBench BBS\n42\nJane Example\nPixel\n50\n60\n1\n%d\n", accepted, number);
  std::fclose(f);
  node.pid = fork();
  if (node.pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(node.dir.c_str()) != 0) _exit(126);
    execl(APPGEN_PATH, APPGEN_PATH, "--door", "DOOR32.SYS", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(accepted);
  fcntl(node.caller, F_SETFL, fcntl(node.caller, F_GETFL) | O_NONBLOCK);
  const int on = 1;
  setsockopt(node.caller, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  for (const STEP& step : ARTIST_STEPS) node.keys += step.typed + "\r";
  node.keys_total = node.keys.size();
  return node.pid > 0;
}


// What a node does with what arrived, and when its next key is due.
struct LATENCIES {
  std::vector<double> arrived, read;  // to the kernel's arrival stamp, and to this program's read
};

void advance(NODE& node, LATENCIES& latencies) {
  const CLOCK::time_point now = CLOCK::now();
  switch (node.phase) {
    case TITLE:
      if (CURSOR_AT(node.view, 21, 12)) {
        node.received.clear();
        node.phase = MENU;
        send_key(node, " ");
      }
      break;
    case MENU:
      if (CURSOR_AT(node.view, 45, 20)) {
        node.received.clear();
        node.phase = FORM;
        send_key(node, "1\r");
      }
      break;
    case FORM:
      if (CURSOR_AT(node.view, 11, 4)) {
        node.received.clear();
        node.phase = TYPING;
        node.next_key = now + std::chrono::milliseconds(node.start_offset_ms);
      }
      break;
    case TYPING:
      if (node.waiting_echo && !node.received.empty()) {
        latencies.read.push_back(std::chrono::duration<double, std::milli>(now - node.sent).count());
        if (node.arrived_real_ms > 0) latencies.arrived.push_back(node.arrived_real_ms - node.sent_real_ms);
        node.waiting_echo = false;
        node.received.clear();
        if (node.typed == node.keys_total / 2) node.private_kb = private_kb(node.pid);
        if (node.typed == node.keys_total) node.phase = CLOSING;
      }
      if (node.phase == TYPING && !node.waiting_echo && now >= node.next_key) {
        send_key(node, node.keys.substr(node.typed++, 1));
        node.waiting_echo = true;
        const int jitter = static_cast<int>(node.random() % (2 * KEY_JITTER_MS + 1)) - KEY_JITTER_MS;
        node.next_key = node.sent + std::chrono::milliseconds(KEY_INTERVAL_MS + jitter);
      }
      break;
    case CLOSING:
      if (node.received.find("Press a key to return to the board.") != std::string::npos) {
        node.cpu_ms = cpu_ms(node.pid);
        node.phase = ENDING;
        send_key(node, " ");
      }
      break;
    default:
      break;
  }
}

struct RESULTS {
  LATENCIES latencies;
  std::vector<double> cpu_ms;
  std::vector<long> private_kb;
  int exact = 0, finished = 0;
  double seconds = 0;
};

RESULTS run_nodes(int count) {
  RESULTS results;
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, count) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return results;
  std::vector<NODE> nodes(static_cast<size_t>(count));
  for (size_t i = 0; i < nodes.size(); ++i) {
    VIEW_OPEN(nodes[i].view, 80, 25);
    nodes[i].start_offset_ms = static_cast<int>(i * KEY_INTERVAL_MS / nodes.size());
    nodes[i].random.seed(static_cast<unsigned>(i + 1));
  }
  for (int i = 0; i < count; ++i)
    if (!start_node(nodes[static_cast<size_t>(i)], listener, address, i + 1)) nodes[static_cast<size_t>(i)].phase = FAILED;
  close(listener);
  const CLOCK::time_point begin = CLOCK::now();
  std::vector<pollfd> fds(nodes.size());
  for (;;) {
    bool running = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
      fds[i] = {nodes[i].phase == DONE || nodes[i].phase == FAILED ? -1 : nodes[i].caller, POLLIN, 0};
      running = running || fds[i].fd >= 0;
    }
    if (!running || ms_since(begin) > TIMEOUT_MS) break;
    poll(fds.data(), fds.size(), 5);
    for (size_t i = 0; i < nodes.size(); ++i) {
      NODE& node = nodes[i];
      if (fds[i].fd < 0) continue;
      if (fds[i].revents) {
        char bytes[8192];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec part{bytes, sizeof bytes};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(node.caller, &message, 0);
        if (n > 0 && node.arrived_real_ms == 0)
          for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
              timespec at;
              std::memcpy(&at, CMSG_DATA(c), sizeof at);
              node.arrived_real_ms = static_cast<double>(at.tv_sec) * 1e3 + static_cast<double>(at.tv_nsec) / 1e6;
            }
        if (n > 0) {
          node.received.append(bytes, static_cast<size_t>(n));
          if (node.phase < TYPING) {
            const std::string shown = CP437_TO_UTF8(bytes, static_cast<size_t>(n));
            VIEW_FEED(node.view, shown.data(), shown.size());
          }
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          node.phase = node.phase == ENDING ? DONE : FAILED;
          continue;
        }
      }
      advance(node, results.latencies);
    }
  }
  results.seconds = ms_since(begin) / 1000;
  bool told = false;
  for (NODE& node : nodes) {
    if (node.phase != DONE && !told) {
      told = true;
      std::string tail = node.received.substr(node.received.size() > 60 ? node.received.size() - 60 : 0);
      for (char& c : tail)
        if (c == '\x1b') c = '~';
      std::printf("a session stopped in phase %d after %zu of %zu keys, last bytes: %s\n", node.phase, node.typed,
                  node.keys_total, tail.c_str());
    }
    if (node.pid > 0 && waitpid(node.pid, nullptr, WNOHANG) == 0) {
      kill(node.pid, SIGKILL);
    }
    if (node.pid > 0) waitpid(node.pid, nullptr, 0);
    if (node.caller >= 0) close(node.caller);
    VIEW_CLOSE(node.view);
    if (node.phase == DONE) ++results.finished;
    if (READ_FILE(node.dir + "/42/artist.app") == ARTIST_FILE) ++results.exact;
    if (node.private_kb >= 0) results.private_kb.push_back(node.private_kb);
    if (node.cpu_ms >= 0) results.cpu_ms.push_back(node.cpu_ms);
    std::filesystem::remove_all(node.dir);
  }
  return results;
}

template <typename T>
T at_fraction(std::vector<T> values, double fraction) {
  if (values.empty()) return T{};
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}


// Results of several runs as one.
void add(RESULTS& into, const RESULTS& run) {
  into.latencies.arrived.insert(into.latencies.arrived.end(), run.latencies.arrived.begin(), run.latencies.arrived.end());
  into.latencies.read.insert(into.latencies.read.end(), run.latencies.read.begin(), run.latencies.read.end());
  into.cpu_ms.insert(into.cpu_ms.end(), run.cpu_ms.begin(), run.cpu_ms.end());
  into.private_kb.insert(into.private_kb.end(), run.private_kb.begin(), run.private_kb.end());
  into.exact += run.exact;
  into.finished += run.finished;
  into.seconds += run.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const int alone_runs = argc > 2 ? std::atoi(argv[2]) : 14;  // 3,010 keys
  signal(SIGPIPE, SIG_IGN);
  std::printf("%d door sessions at once on loopback sockets, each typing a whole artist application\n", count);
  std::printf("at %d keys a second each (every key %d ms apart, +-%d ms), beside one door alone typing\n",
              1000 / KEY_INTERVAL_MS, KEY_INTERVAL_MS, KEY_JITTER_MS);
  std::printf("the same way %d times in a row, half of them before the %d and half after\n\n", alone_runs, count);
  RESULTS alone, all;
  std::vector<double> alone_p99s;
  auto run_alone = [&] {
    const RESULTS one = run_nodes(1);
    alone_p99s.push_back(at_fraction(one.latencies.arrived, 0.99));
    add(alone, one);
  };
  for (int i = 0; i < alone_runs / 2; ++i) run_alone();
  all = run_nodes(count);
  for (int i = alone_runs / 2; i < alone_runs; ++i) run_alone();
  std::printf("%-38s %10s %10s\n", "", "alone", "all");
  std::printf("%-38s %10d %10d\n", "sessions finished", alone.finished, all.finished);
  std::printf("%-38s %10d %10d\n", "files byte-exact", alone.exact, all.exact);
  std::printf("%-38s %10.1f %10.1f\n", "seconds for the runs", alone.seconds, all.seconds);
  std::printf("%-38s %10ld %10ld\n", "private memory per door, KB median", at_fraction(alone.private_kb, 0.5),
              at_fraction(all.private_kb, 0.5));
  std::printf("%-38s %10ld %10ld\n", "  largest", at_fraction(alone.private_kb, 1.0), at_fraction(all.private_kb, 1.0));
  std::printf("%-38s %10.1f %10.1f\n", "CPU per application, ms median", at_fraction(alone.cpu_ms, 0.5),
              at_fraction(all.cpu_ms, 0.5));
  std::printf("%-38s %10.1f %10.1f\n", "  largest", at_fraction(alone.cpu_ms, 1.0), at_fraction(all.cpu_ms, 1.0));
  const std::vector<double>&alone_arrived = alone.latencies.arrived, &all_arrived = all.latencies.arrived;
  std::printf("%-38s %10.3f %10.3f\n", "echo latency to arrival, ms median", at_fraction(alone_arrived, 0.5),
              at_fraction(all_arrived, 0.5));
  const double alone_p99 = at_fraction(alone_arrived, 0.99), all_p99 = at_fraction(all_arrived, 0.99);
  std::printf("%-38s %10.3f %10.3f\n", "  99th percentile", alone_p99, all_p99);
  std::printf("%-38s %10zu %10zu\n", "  keys measured", alone_arrived.size(), all_arrived.size());
  std::printf("%-38s %10.3f %10.3f\n", "echo latency to this program, median", at_fraction(alone.latencies.read, 0.5),
              at_fraction(all.latencies.read, 0.5));
  std::printf("%-38s %10.3f %10.3f\n", "  99th percentile", at_fraction(alone.latencies.read, 0.99),
              at_fraction(all.latencies.read, 0.99));
  std::printf("one door alone, each run's 99th percentile to arrival: %.3f to %.3f ms\n",
              at_fraction(alone_p99s, 0.0), at_fraction(alone_p99s, 1.0));
  std::printf("\naims: every file exact (%s), at most 2048 KB private per door (%s),\n",
              all.exact == count ? "met" : "NOT met",
              !all.private_kb.empty() && at_fraction(all.private_kb, 1.0) <= 2048 ? "met" : "NOT met");
  std::printf("the 99th percentile echo within 2x of one door alone (%.3f ms over %zu keys against %.3f ms over %zu: %.2fx, %s)\n",
              all_p99, all_arrived.size(), alone_p99, alone_arrived.size(), alone_p99 > 0 ? all_p99 / alone_p99 : 0.0,
              alone_p99 > 0 && all_p99 <= 2 * alone_p99 ? "met" : "NOT met");
  return all.finished == count && all.exact == count && alone.finished == alone_runs ? 0 : 1;
}
