// Closing the intro's window, as a window manager's close button does: the
// WM_DELETE_WINDOW message ends the intro as a key would, with status 0.
// Runs on a virtual X display of its own; every wait is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Last: its macros (None, Bool, Status) would clash with the test framework's names.
#include <X11/Xlib.h>

namespace {

std::string temp_file(const char* what) {
  std::string t = std::string("/tmp/memberlist-close-") + what + "-XXXXXX";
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

// Starts args[0] from PATH with extra variables, output to `out`, errors to
// `err`; keep_fd stays open in the child.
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

// The exit status, 128 + signal when killed, or -1 if the child is still
// running after `seconds` (it is killed then, unless asked not to).
int wait_exit(pid_t pid, int seconds, bool kill_late = true) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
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
    const timespec ts{0, 10000000};
    nanosleep(&ts, nullptr);
  }
}

// Xvfb on a display number it picks itself; stopped at the end.
struct virtual_display {
  pid_t pid = -1;
  std::string name;
  std::string log = temp_file("xvfb");
  virtual_display() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                {}, "/dev/null", log, fds[1]);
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
    if (number.find('\n') != std::string::npos) name = ":" + number.substr(0, number.find('\n'));
  }
  ~virtual_display() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      wait_exit(pid, 10);
    }
    unlink(log.c_str());
  }
};

// Sends the window the close request a window manager sends for its close button.
bool ask_to_close(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, window, False, NoEventMask, &e) != 0;
  XSync(d, False);
  XCloseDisplay(d);
  return sent;
}

TEST(Window, ClosingTheWindowEndsTheIntroWithStatusZero) {
  virtual_display x;
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.log);
  const std::string display = "DISPLAY=" + x.name;
  const std::string out = temp_file("out");
  const std::string err = temp_file("err");
  const std::string found = temp_file("window");
  // SDL unloads the display libraries before a leak checker looks, so their
  // leftovers cannot be told from the intro's: leaks are not checked here.
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  if (const char* a = std::getenv("ASAN_OPTIONS")) asan = "ASAN_OPTIONS=" + std::string(a) + ":detect_leaks=0";
  const pid_t intro = spawn({MEMBERLIST_EXE}, {display, asan}, out, err);

  const pid_t search = spawn({"timeout", "20", "xdotool", "search", "--sync", "--name", "^memberlist$"}, {display},
                             found, "/dev/null");
  const int searched = wait_exit(search, 30);
  const std::string id = slurp(found);
  const unsigned long window = std::strtoul(id.c_str(), nullptr, 10);
  int status = -1;
  if (searched == 0 && window != 0) {
    // Asked again if the first request came before the window took events.
    for (int attempt = 0; attempt < 3 && status < 0; ++attempt) {
      EXPECT_TRUE(ask_to_close(x.name, window));
      status = wait_exit(intro, 5, false);
    }
  }
  if (status < 0) status = wait_exit(intro, 0);
  const std::string errors = slurp(err);
  for (const std::string& f : {out, err, found}) unlink(f.c_str());
  ASSERT_NE(window, 0u) << "no window appeared: " << errors;
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(errors, "");
}

}  // namespace
