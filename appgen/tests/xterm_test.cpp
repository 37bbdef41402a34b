// appgen in a real xterm of 80x24 under Xvfb: where the xterm allows window
// operations it is made 80x25 for the run and given its size back at the
// end; where it refuses, the notice stands and the size stays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

pid_t spawn(const std::vector<std::string>& args, int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  for (int fd = 3; fd < 256; ++fd)
    if (fd != keep_fd) close(fd);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Waits at most timeout_ms for the child to end; its status, -1 if it did not.
int wait_for(pid_t pid, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    usleep(10000);
  }
}

// Xvfb on the first free display from :101 on, so runs beside other
// servers never collide.
struct XVFB {
  pid_t pid = -1;
  std::string display;
  XVFB() {
    for (int number = 101; number < 200 && display.empty(); ++number) {
      int fds[2];
      if (pipe(fds) != 0) return;
      pid = spawn({"Xvfb", ":" + std::to_string(number), "-displayfd", std::to_string(fds[1]), "-screen", "0",
                   "1024x768x24", "-nolisten", "tcp"},
                  fds[1]);
      close(fds[1]);
      std::string got;
      struct pollfd wait {fds[0], POLLIN, 0};
      while (got.find('\n') == std::string::npos && poll(&wait, 1, 10000) == 1) {
        char bytes[16];
        const ssize_t n = read(fds[0], bytes, sizeof bytes);
        if (n <= 0) break;
        got.append(bytes, static_cast<size_t>(n));
      }
      close(fds[0]);
      if (got.find('\n') != std::string::npos) {
        display = ":" + got.substr(0, got.find('\n'));
      } else {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
      }
    }
  }
  ~XVFB() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      if (wait_for(pid, 5000) < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  }
};

std::string trimmed(const std::string& text) {
  const size_t end = text.find_last_not_of(" \n");
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

TEST(AppgenInXterm, AnXtermThatAllowsItIsMade80x25AndGivenItsSizeBack) {
  XVFB x;
  ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
  const struct {
    const char* name;
    bool allowed;
    const char* during;
    int status;
  } cases[] = {{"window operations allowed", true, "25 80", 0},
               // The keys come while the notice stands and are dropped; the
               // end of the input then ends the run as a break.
               {"window operations refused", false, "24 80", 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char name[] = "/tmp/appgen-xterm-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string dir = name;
    // Inside the xterm: the size before, while appgen runs (once it is
    // 80x25), and after (once it is 80x24 again); the keys go in through a
    // pipe, so the output alone is the terminal. Where the xterm obliges,
    // the waits are bounded only as a safety net, as a busy machine may be
    // slow to resize it; where it refuses, a resize that does not come is
    // given two seconds.
    const std::string tries = c.allowed ? "600" : "40";
    const std::string script =
        "cd '" + dir + "' || exit; stty size > before; "
        "{ i=0; while [ \"$(stty size </dev/tty)\" != '25 80' ] && [ $i -lt " + tries + " ]; do sleep 0.05; i=$((i+1)); done; "
        "stty size </dev/tty > during; printf ' 4\\r'; } | '" APPGEN_PATH "'; echo $? > status; "
        "i=0; while [ \"$(stty size)\" != '24 80' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; "
        "stty size > after";
    std::vector<std::string> args = {"xterm", "-display", x.display, "-geometry", "80x24"};
    if (c.allowed) args.insert(args.end(), {"-xrm", "XTerm*allowWindowOps: true"});
    args.insert(args.end(), {"-e", "sh", "-c", script});
    const pid_t xterm = spawn(args);
    const int status = wait_for(xterm, 90000);
    if (status < 0) {
      kill(xterm, SIGKILL);
      waitpid(xterm, nullptr, 0);
    }
    ASSERT_GE(status, 0) << "xterm did not finish";
    EXPECT_EQ(trimmed(READ_FILE(dir + "/before")), "24 80");
    EXPECT_EQ(trimmed(READ_FILE(dir + "/during")), c.during);
    EXPECT_EQ(trimmed(READ_FILE(dir + "/status")), std::to_string(c.status));
    EXPECT_EQ(trimmed(READ_FILE(dir + "/after")), "24 80");
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
