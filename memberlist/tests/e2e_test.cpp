// The real programs as a user runs them: memberlist in a window on a virtual
// X display and with no display at all, and memberlist-capture writing PNG
// files. Every wait on a child process is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture_run.h"
#include "png_read.h"
#include "refresh.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct temp_dir {
  fs::path path;
  temp_dir() {
    std::string t = (fs::temp_directory_path() / "memberlist-e2e-XXXXXX").string();
    if (mkdtemp(t.data()) != nullptr) path = t;
  }
  ~temp_dir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// The environment without any display, plus the given variables.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("SDL_VIDEODRIVER=", 0) == 0) {
      continue;
    }
    env.push_back(v);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Starts a program (looked up in PATH) with standard output and error going
// to files; keep_fd stays open in the child.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out,
            const fs::path& err, int keep_fd = -1, int close_fd = -1) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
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
  return pid;
}

// The child's exit status, or -1 when it has not ended within the time
// given (it is killed then, unless asked not to).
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

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct run_result {
  int status;
  std::string err;
};

run_result run(const std::vector<std::string>& args, const std::vector<std::string>& env, int seconds) {
  temp_dir io;
  const pid_t pid = spawn(args, env, io.path / "out", io.path / "err");
  const int status = wait_exit(pid, seconds);
  return {status, slurp(io.path / "err")};
}

int count_lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CaptureTool, BadArgumentsStopBeforeAnythingRuns) {
  temp_dir dir;
  const std::string d = dir.path.string();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"1", "2"},
      {"1", "2", d, "3"},
      {"x", "2", d},
      {"1", "2x", d},
      {"-1", "2", d},
      {"0", "2", d},
      {"3", "2", d},
      {"1", "99999999999", d},
      {"1", "2", d + "/missing"},
      {"1", "2", "/dev/null"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {CAPTURE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string shown;
    for (const std::string& a : args) shown += " '" + a + "'";
    const run_result r = run(argv, environment({}), 30);
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(count_lines(r.err), 1) << shown << ": " << r.err;
    EXPECT_TRUE(files_in(dir.path).empty()) << shown;
  }
}

using CaptureToolRun = IntroTest;

TEST_F(CaptureToolRun, WritesTheChosenFramesAsIndexedPng) {
  // Across the start of colour cycling, and into the second sequence.
  struct {
    uint32_t first, last;
  } const cases[] = {{45, 47}, {SEQUENCE_FRAMES + 1, SEQUENCE_FRAMES + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("frames " + std::to_string(c.first) + "-" + std::to_string(c.last));
    temp_dir dir;
    const run_result r =
        run({CAPTURE_EXE, std::to_string(c.first), std::to_string(c.last), dir.path.string()}, environment({}), 60);
    ASSERT_EQ(r.status, 0) << r.err;

    // The same frames from the intro run here, kept in memory.
    capture_config config;
    std::vector<std::string> want_files;
    for (uint32_t n = c.first; n <= c.last; ++n) {
      config.keep.push_back(n);
      char name[32];
      std::snprintf(name, sizeof name, "frame-%05u.png", n);
      want_files.push_back(name);
    }
    config.key_after = c.last;
    std::memcpy(palette, loaded.data(), sizeof palette);
    random_state = 1;
    ASSERT_EQ(run_intro(config), 0);
    EXPECT_EQ(files_in(dir.path), want_files);

    const capture_log& log = capture_result();
    ASSERT_EQ(log.kept.size(), want_files.size());
    for (size_t i = 0; i < want_files.size(); ++i) {
      const shown_frame& kept = log.kept[i];
      const png_file png = read_png(dir.path / want_files[i]);
      SCOPED_TRACE(want_files[i]);
      ASSERT_TRUE(png.ok);
      EXPECT_EQ(png.width, 320u);
      EXPECT_EQ(png.height, 200u);
      EXPECT_EQ(png.bit_depth, 8);
      EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
      EXPECT_TRUE(png.has_phys);
      EXPECT_EQ(png.phys_unit, PNG_RESOLUTION_UNKNOWN);
      EXPECT_EQ(png.phys_x * 5, png.phys_y * 6) << "a pixel 5 wide to 6 tall";
      EXPECT_TRUE(png.pixels == kept.pixels) << "pixels are the video memory's indices";
      ASSERT_EQ(png.plte.size(), 256u);
      for (int k = 0; k < 256; ++k) {
        const png_color& p = png.plte[k];
        EXPECT_EQ(p.red, dac_level_8bit(kept.dac[3 * k]));
        EXPECT_EQ(p.green, dac_level_8bit(kept.dac[3 * k + 1]));
        EXPECT_EQ(p.blue, dac_level_8bit(kept.dac[3 * k + 2]));
      }
    }
    // The DAC of each frame: the palette as rotated by the frames before it.
    for (const shown_frame& f : log.kept) {
      const uint32_t count = (f.number - 1) % SEQUENCE_FRAMES + 1;
      const uint32_t rotations = (f.number - 1) / SEQUENCE_FRAMES * 224 + (count < 46 ? 0 : std::min(count, 269u) - 45);
      for (int k = 128; k < 255; ++k) {
        const int from = 128 + static_cast<int>((k - 128 + rotations) % 127);
        EXPECT_EQ(0, std::memcmp(f.dac.data() + 3 * k, loaded.data() + 3 * from, 3))
            << "frame " << f.number << " entry " << k;
      }
    }
  }
}

TEST(Window, NoDisplayMeansOneLineAndStatusOne) {
  const run_result r = run({MEMBERLIST_EXE}, environment({}), 30);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(count_lines(r.err), 1) << r.err;
  EXPECT_EQ(r.err.rfind("memberlist: ", 0), 0u) << r.err;
}

// A virtual X display on a free display number; stopped at the end.
struct virtual_display {
  pid_t pid = -1;
  std::string name;
  temp_dir io;
  virtual_display() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                environment({}), io.path / "out", io.path / "err", fds[1], fds[0]);
    close(fds[1]);
    // The server writes its display number once it takes connections.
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
      if (wait_exit(pid, 10) < 0) kill(pid, SIGKILL);
    }
  }
};

TEST(Window, OpensOnAVirtualDisplayAndEndsOnAKey) {
  virtual_display x;
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.io.path / "err");
  const std::vector<std::string> env = environment({"DISPLAY=" + x.name});
  // SDL unloads the display libraries it opened before a leak checker looks,
  // so their leftovers cannot be told from ours: leaks are not checked here.
  std::vector<std::string> intro_env = env;
  const auto asan = std::find_if(intro_env.begin(), intro_env.end(),
                                 [](const std::string& v) { return v.rfind("ASAN_OPTIONS=", 0) == 0; });
  if (asan != intro_env.end()) {
    *asan += ":detect_leaks=0";
  } else {
    intro_env.push_back("ASAN_OPTIONS=detect_leaks=0");
  }
  temp_dir io;
  const pid_t intro = spawn({MEMBERLIST_EXE}, intro_env, io.path / "out", io.path / "err");

  const fs::path found = io.path / "window";
  const pid_t search = spawn({"timeout", "20", "xdotool", "search", "--sync", "--name", "^memberlist$"}, env, found,
                             io.path / "search.err");
  const int searched = wait_exit(search, 30);
  std::string id = slurp(found);
  id = id.substr(0, id.find('\n'));
  if (searched != 0 || id.empty()) {
    kill(intro, SIGKILL);
    wait_exit(intro, 10);
    FAIL() << "no window appeared: " << slurp(io.path / "err");
  }

  // A window just made may not take keys yet: press again if need be.
  int status = -1;
  for (int attempt = 0; attempt < 3 && status < 0; ++attempt) {
    const pid_t key = spawn({"xdotool", "key", "--window", id, "space"}, env, io.path / "key.out", io.path / "key.err");
    const int sent = wait_exit(key, 20);
    status = wait_exit(intro, 5, false);
    // The intro may end on the press and close its window before the release
    // is sent, which xdotool reports as an error.
    if (status < 0) {
      EXPECT_EQ(sent, 0) << slurp(io.path / "key.err");
    }
  }
  if (status < 0) status = wait_exit(intro, 0);
  EXPECT_EQ(status, 0) << slurp(io.path / "err");
}

}  // namespace
