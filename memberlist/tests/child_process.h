// Running the real programs from tests and benchmarks: child processes with
// their output in files, bounded waits, and a virtual X display of their own.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/sdl/window_name.h"

extern char** environ;

// An empty file of its own under /tmp, named after what it holds.
inline std::string temp_file(const char* what) {
  std::string t = std::string("/tmp/memberlist-") + what + "-XXXXXX";
  const int fd = mkstemp(t.data());
  if (fd >= 0) close(fd);
  return t;
}

// A new directory of its own under /tmp, named after what it holds; empty
// when none could be made.
inline std::filesystem::path make_temp_dir(const char* what) {
  std::string t = std::string("/tmp/memberlist-") + what + "-XXXXXX";
  return mkdtemp(t.data()) != nullptr ? std::filesystem::path(t) : std::filesystem::path();
}

// Such a directory, removed with all it holds when this goes.
struct temp_dir {
  std::filesystem::path path = make_temp_dir("dir");
  temp_dir() = default;
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  ~temp_dir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// This process's environment without any display, with `extra` (NAME=value)
// put in place of the variables of the same names.
inline std::vector<std::string> environment(const std::vector<std::string>& extra) {
  auto replaced = [&extra](const std::string& v) {
    const std::string name = v.substr(0, v.find('=') + 1);
    if (name == "DISPLAY=" || name == "WAYLAND_DISPLAY=" || name == "SDL_VIDEODRIVER=") return true;
    for (const std::string& e : extra)
      if (e.compare(0, name.size(), name) == 0) return true;
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!replaced(*e)) env.push_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The null-ended array of C strings exec wants; it points into v.
inline std::vector<char*> c_strings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Starts args[0] (looked up in PATH) with the environment given, standard
// input from /dev/null, output and errors into files; keep_fd stays open in
// the child, close_fd is closed there.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
                   const std::string& err, int keep_fd = -1, int close_fd = -1) {
  std::vector<char*> argv = c_strings(args), envp = c_strings(env);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = open("/dev/null", O_RDONLY);
  if (o < 0 || e < 0 || in < 0) _exit(126);
  dup2(in, 0);
  dup2(o, 1);
  dup2(e, 2);
  if (close_fd >= 0) close(close_fd);
  if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// The child's exit status, 128 + the signal when killed, or -1 when it is
// still running after `seconds` (it is killed then, unless asked not to).
// `peak_kb`, when given, receives the most memory it had resident.
inline int wait_exit(pid_t pid, double seconds, bool kill_late = true, long* peak_kb = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    rusage usage{};
    const pid_t r = wait4(pid, &status, WNOHANG, &usage);
    if (r == pid && peak_kb != nullptr) *peak_kb = usage.ru_maxrss;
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

// The id of the intro's window once it is mapped on env's display, as
// xdotool finds it by its class, or empty when none appears within `seconds`.
inline std::string intro_window(const std::vector<std::string>& env, int seconds = 20) {
  const std::string found = temp_file("window");
  const int searched = wait_exit(
      spawn({"timeout", std::to_string(seconds), "xdotool", "search", "--sync", "--classname",
             "^" + std::string(window_class) + "$"},
            env, found, "/dev/null"),
      seconds + 10);
  std::string id = slurp(found);
  unlink(found.c_str());
  if (searched != 0) return {};
  return id.substr(0, id.find('\n'));
}

// Presses space in the intro's window until the intro ends (three tries,
// as a window just made may not take keys yet), waiting `seconds` after
// each; its exit status, -1 when it had to be killed.
inline int press_to_end(pid_t intro, const std::string& id, const std::vector<std::string>& env, double seconds) {
  int status = -1;
  for (int attempt = 0; attempt < 3 && status < 0; ++attempt) {
    wait_exit(spawn({"xdotool", "key", "--window", id, "space"}, env, "/dev/null", "/dev/null"), 20);
    status = wait_exit(intro, seconds, false);
  }
  return status < 0 ? wait_exit(intro, 0) : status;
}

// Whether a running server holds display `number`, by its lock file as the
// X server itself judges: a lock whose process is gone, or a socket without
// a lock, is a killed server's leftover, which a new server replaces.
inline bool display_held(int number) {
  std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
  long holder = 0;
  if (!(lock >> holder) || holder <= 0) return lock.is_open();
  return kill(static_cast<pid_t>(holder), 0) == 0 || errno == EPERM;
}

// Xvfb on a display number of its own, stopped when this goes. The search
// starts at :100, above the numbers desktops and other servers take, and
// skips any number a running server holds; the server writes the number
// back once it takes connections. `name` stays empty when none
// started; its messages are in `log`.
struct virtual_display {
  pid_t pid = -1;
  std::string name;
  std::string log = temp_file("xvfb");
  // `screen` is WIDTHxHEIGHTxDEPTH.
  explicit virtual_display(const std::string& screen = "1280x1024x24") {
    for (int n = 100; n < 200 && name.empty(); ++n) {
      if (!display_held(n)) start(":" + std::to_string(n), screen);
    }
  }
  // Starts the server on `display`; false when it did not come up (the
  // number was taken meanwhile, or Xvfb failed).
  bool start(const std::string& display, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = spawn({"Xvfb", display, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
                environment({}), "/dev/null", log, fds[1], fds[0]);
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
    if (number.find('\n') == std::string::npos) {
      wait_exit(pid, 0);
      pid = -1;
      return false;
    }
    name = ":" + number.substr(0, number.find('\n'));
    return true;
  }
  // Ends the server outright, as a crash does. Its socket stays behind and
  // would keep the number from every later search: removed, unless another
  // server listens there already.
  void kill_server() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    wait_exit(pid, 10);
    pid = -1;
    const std::string path = "/tmp/.X11-unix/X" + name.substr(1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool refused = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                         errno == ECONNREFUSED;
    close(fd);
    if (refused) unlink(path.c_str());
  }
  virtual_display(const virtual_display&) = delete;
  virtual_display& operator=(const virtual_display&) = delete;
  ~virtual_display() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      wait_exit(pid, 10);
    }
    unlink(log.c_str());
  }
};
