// The real programs as a user runs them: memberlist in a window on a virtual
// X display and with no display at all, and memberlist-capture writing PNG
// files. Every wait on a child process is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "capture_run.h"
#include "child_process.h"
#include "dac.h"
#include "png_read.h"
#include "refresh.h"
#include "scale.h"

namespace {

namespace fs = std::filesystem;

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
      {"1", "2", ""},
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

// Frame numbers past the documented bound are refused at once, with one
// line that names the bound; the bound itself is taken (see the long run).
TEST(CaptureTool, FrameNumbersPastTheBoundAreRefusedNamingIt) {
  temp_dir dir;
  const std::string d = dir.path.string();
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"2147483648", "2147483648", d}, {"1", "10000001", d}, {"10000001", "4294967295", d}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const run_result r = run({CAPTURE_EXE, args[0], args[1], args[2]}, environment({}), 10);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "memberlist-capture: frame numbers go up to 10000000\n");
    EXPECT_TRUE(files_in(dir.path).empty());
  }
}

TEST(CaptureTool, AWriteErrorLeavesNoPartialFrame) {
  // A file-size limit makes the first frame's write fail part way, as a full
  // disk would: with the signal it raises ignored by the shell or at its
  // default, the tool says so in one line and ends with status 2. A frame
  // of an earlier run at that name stays whole.
  for (const char* trap : {"trap '' XFSZ; ", ""}) {
    SCOPED_TRACE(trap);
    temp_dir dir;
    const std::string earlier = "an earlier frame";
    std::ofstream(dir.path / "frame-00002.png") << earlier;
    const run_result r = run({"sh", "-c", std::string(trap) + "ulimit -f 1; exec \"$0\" \"$@\"", CAPTURE_EXE, "1",
                              "3", dir.path.string()},
                             environment({}), 60);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("memberlist-capture: cannot write ", 0), 0u) << r.err;
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"frame-00002.png"}) << "a partial frame is left";
    EXPECT_EQ(slurp(dir.path / "frame-00002.png"), earlier);
  }
}

// A link or a FIFO planted at a frame's name is replaced by the frame: the
// link's target is never written, the FIFO never opened (which would block).
TEST(CaptureTool, APlantedLinkOrFifoIsReplacedNeverWrittenThrough) {
  temp_dir dir, elsewhere;
  const fs::path victim = elsewhere.path / "victim";
  std::ofstream(victim) << "not a frame";
  fs::create_symlink(victim, dir.path / "frame-00001.png");
  fs::create_symlink(elsewhere.path / "nothing", dir.path / "frame-00002.png");
  ASSERT_EQ(mkfifo((dir.path / "frame-00003.png").c_str(), 0644), 0);
  const run_result r = run({CAPTURE_EXE, "1", "3", dir.path.string()}, environment({}), 30);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(victim), "not a frame");
  EXPECT_FALSE(fs::exists(elsewhere.path / "nothing"));
  EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"frame-00001.png", "frame-00002.png", "frame-00003.png"}));
  for (const char* name : {"frame-00001.png", "frame-00002.png", "frame-00003.png"}) {
    const fs::file_status status = fs::symlink_status(dir.path / name);
    EXPECT_TRUE(fs::is_regular_file(status)) << name;
    EXPECT_EQ(slurp(dir.path / name).substr(1, 3), "PNG") << name;
  }
}

#ifndef LONG_CAPTURE_FRAMES
#define LONG_CAPTURE_FRAMES 10000000
#endif

TEST(CaptureTool, MemoryStaysFlatHoweverManyFramesRun) {
  // Frame 1150 alone, then frame 10,000,000 alone: the same memory at the
  // peak, give or take the allocator's slack, however many frames ran before.
  long peak_kb[2] = {0, 0};
  const uint32_t frames[2] = {SEQUENCE_FRAMES, LONG_CAPTURE_FRAMES};
  for (int i = 0; i < 2; ++i) {
    temp_dir dir;
    const std::string n = std::to_string(frames[i]);
    const pid_t pid = spawn({CAPTURE_EXE, n, n, dir.path.string()}, environment({}), "/dev/null", "/dev/null");
    ASSERT_EQ(wait_exit(pid, 240, true, &peak_kb[i]), 0) << "frame " << n;
    EXPECT_EQ(files_in(dir.path).size(), 1u);
  }
  EXPECT_LE(peak_kb[1] - peak_kb[0], 1024) << peak_kb[0] << " kB after " << frames[0] << " frames, " << peak_kb[1]
                                          << " kB after " << frames[1];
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
      for (size_t k = 0; k < png.plte.size(); ++k) {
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
      for (uint32_t k = 128; k < 255; ++k) {
        const uint32_t from = 128 + (k - 128 + rotations) % 127;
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

TEST(Window, AnUnreachableDisplayIsNamed) {
  // A display number no server holds.
  int n = 150;
  while (n < 250 && (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0 ||
                     access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0)) {
    ++n;
  }
  const std::string display = ":" + std::to_string(n);
  // The display libraries SDL tried leave their own leftovers: leaks are not checked here.
  const run_result r = run({MEMBERLIST_EXE}, environment({"DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0"}), 30);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "memberlist: cannot open display " + display + "\n");
}

TEST(Window, LosingTheDisplayEndsInOneLineOfOurOwn) {
  // The server stops under the intro, or another client kills the intro's
  // connection (as xkill does): either way one line and status 1.
  for (const bool stop_server : {true, false}) {
    SCOPED_TRACE(stop_server ? "the server stops" : "the window's client is killed");
    virtual_display x;
    ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.log);
    const std::vector<std::string> env = environment({"DISPLAY=" + x.name});
    std::vector<std::string> intro_env = environment({"DISPLAY=" + x.name, "ASAN_OPTIONS=detect_leaks=0"});
    temp_dir io;
    const pid_t intro = spawn({MEMBERLIST_EXE}, intro_env, io.path / "out", io.path / "err");
    const std::string id = intro_window(env);
    if (id.empty()) {
      wait_exit(intro, 0);
      FAIL() << "no window appeared: " << slurp(io.path / "err");
    }
    if (stop_server) {
      x.kill_server();
    } else {
      EXPECT_EQ(wait_exit(spawn({"xdotool", "windowkill", id}, env, "/dev/null", "/dev/null"), 10), 0);
    }
    EXPECT_EQ(wait_exit(intro, 20), 1);
    const std::string err = slurp(io.path / "err");
    EXPECT_EQ(count_lines(err), 1) << err;
    EXPECT_EQ(err.rfind("memberlist: lost the display " + x.name, 0), 0u) << err;
  }
}

TEST(Window, OpensOnAVirtualDisplayAndEndsOnAKey) {
  virtual_display x;
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.log);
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

  const std::string id = intro_window(env);
  if (id.empty()) {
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

// Frame n as the capture layer shows it, on a fresh intro.
shown_frame captured_frame(uint32_t n) {
  std::array<uint8_t, 768> saved{};
  std::memcpy(saved.data(), palette, sizeof palette);
  const uint32_t saved_random = random_state;
  random_state = 1;
  capture_config config;
  config.keep = {n};
  config.key_after = n;
  config.history = false;
  run_intro(config);
  shown_frame f = capture_result().kept.at(0);
  std::memcpy(palette, saved.data(), sizeof palette);
  random_state = saved_random;
  return f;
}

// Another client holds the server for nearly three refreshes at a time,
// again and again, until `stop`: the intro's requests wait meanwhile, as on a
// busy display.
void hold_the_server_now_and_then(const std::string& display, const std::atomic<bool>& stop) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return;
  while (!stop) {
    XGrabServer(d);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XUngrabServer(d);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  XCloseDisplay(d);
}

// The window is shown only where its picture changes from one refresh to the
// next, so the picture on the screen is the sum of many small updates: held
// at a frame, it must be that frame scaled to the window whole, every pixel,
// at a whole multiple and at a size where pixels blend, and when the display
// now and then falls behind, so that pictures go into the second image.
TEST(Window, AHeldFrameIsOnTheScreenExactlyAsScaledWhole) {
  struct held {
    uint32_t frame;
    int w, h;     // the window made this size at once; 0: as it opens
    bool behind;  // the server is held now and then up to the frame
  };
  for (const held c : {held{700, 0, 0, false}, held{250, 1001, 677, false}, held{700, 0, 0, true}}) {
    SCOPED_TRACE("frame " + std::to_string(c.frame) +
                 (c.w > 0 ? " in " + std::to_string(c.w) + "x" + std::to_string(c.h) : " in the window as it opens") +
                 (c.behind ? ", the server held now and then" : ""));
    virtual_display x;
    ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.log);
    const std::vector<std::string> env = environment({"DISPLAY=" + x.name});
    temp_dir io;
    const pid_t intro =
        spawn({MEMBERLIST_EXE, "--window", "--hold-at", std::to_string(c.frame)},
              environment({"DISPLAY=" + x.name, "ASAN_OPTIONS=detect_leaks=0", "MEMBERLIST_REFRESH_LOG=1"}),
              io.path / "out", io.path / "err");
    const std::string id = intro_window(env);
    if (id.empty()) {
      kill(intro, SIGKILL);
      wait_exit(intro, 10);
      FAIL() << "no window appeared: " << slurp(io.path / "err");
    }
    if (c.w > 0) {
      wait_exit(spawn({"xdotool", "windowsize", "--sync", id, std::to_string(c.w), std::to_string(c.h)}, env,
                      "/dev/null", "/dev/null"),
                20);
    }
    std::atomic<bool> stop{false};
    std::thread holder;
    if (c.behind) holder = std::thread(hold_the_server_now_and_then, x.name, std::cref(stop));
    const shown_frame f = captured_frame(c.frame);
    Display* d = XOpenDisplay(x.name.c_str());
    ASSERT_NE(d, nullptr);
    const Window w = std::stoul(id);
    // Held once the picture stays the same for half a second, well after
    // the frame's time.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.frame * 1000 / 70 - 1000));
    stop = true;
    if (holder.joinable()) holder.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    std::vector<uint32_t> seen;
    std::vector<uint32_t> before;
    for (int tries = 0; tries < 20 && (seen.empty() || seen != before); ++tries) {
      before = seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                              ZPixmap);
      ASSERT_NE(img, nullptr);
      seen.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
      for (int y = 0; y < a.height; ++y) {
        for (int px = 0; px < a.width; ++px) {
          seen[static_cast<size_t>(y * a.width + px)] = static_cast<uint32_t>(XGetPixel(img, px, y) & 0xFFFFFF);
        }
      }
      XDestroyImage(img);
    }
    XCloseDisplay(d);
    ASSERT_EQ(seen, before) << "the picture did not hold";
    if (c.w > 0) {
      EXPECT_EQ(a.width, c.w);
      EXPECT_EQ(a.height, c.h);
    }

    scale_plan plan;
    make_scale_plan(plan, a.width, a.height);
    uint32_t colours[256];
    palette_colours(f.dac.data(), 16, 8, 0, colours);
    std::vector<uint32_t> want(seen.size());
    std::vector<picture_rect> written;
    scale_picture(plan, f.pixels.data(), colours, nullptr, want.data(), a.width, written);
    int wrong = 0;
    std::string first;
    for (size_t i = 0; i < want.size(); ++i) {
      if (seen[i] == want[i]) continue;
      if (wrong++ == 0) {
        char b[96];
        std::snprintf(b, sizeof b, "first at %zu,%zu: %06x where %06x", i % static_cast<size_t>(a.width),
                      i / static_cast<size_t>(a.width), seen[i], want[i]);
        first = b;
      }
    }
    EXPECT_EQ(wrong, 0) << first;

    EXPECT_EQ(press_to_end(intro, id, env, 5), 0) << slurp(io.path / "err");
    // The log's count of pictures that went into the second image: while
    // the server is held, some must have.
    const std::string log = slurp(io.path / "err");
    const size_t at = log.find("\nother ");
    ASSERT_NE(at, std::string::npos) << "no count of second images in the refresh log";
    const unsigned long others = std::stoul(log.substr(at + 7));
    if (c.behind) {
      EXPECT_GT(others, 0u) << "the second image was never used";
    }
  }
}

// The loss records of a valgrind log whose memory was asked for by the
// intro's own code (its sources carry line information, the libraries
// here do not): the first frame after the allocator names a file and line.
std::vector<std::string> own_losses(const std::string& log) {
  std::vector<std::string> found;
  std::istringstream lines(log);
  std::string line;
  std::string record;
  bool lost = false;
  bool allocator_seen = false;
  bool judged = false;
  while (std::getline(lines, line)) {
    const size_t text = line.find("== ");
    const std::string body = text == std::string::npos ? "" : line.substr(text + 3);
    if (body.find("are definitely lost") != std::string::npos || body.find("are indirectly lost") != std::string::npos) {
      lost = true;
      allocator_seen = false;
      judged = false;
      record = body;
    } else if (lost && body.rfind("   at ", 0) == 0) {
      allocator_seen = true;
    } else if (lost && allocator_seen && !judged && body.rfind("   by ", 0) == 0) {
      judged = true;
      const size_t open = body.rfind('(');
      if (open != std::string::npos && body.find(".cpp:", open) != std::string::npos) found.push_back(record + ": " + body);
    } else if (body.empty()) {
      lost = false;
    }
  }
  return found;
}

TEST(Window, ValgrindFindsNoLeakOfTheProgramsOwn) {
#ifdef SANITIZED
  GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
#endif
  virtual_display x;
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.log);
  const std::vector<std::string> env = environment({"DISPLAY=" + x.name});
  temp_dir io;
  const std::string log = (io.path / "valgrind.log").string();
  const pid_t intro = spawn({"valgrind", "--leak-check=full", "--log-file=" + log, MEMBERLIST_EXE}, env,
                            io.path / "out", io.path / "err");
  const std::string id = intro_window(env, 60);
  if (id.empty()) {
    wait_exit(intro, 0);
    FAIL() << "no window appeared: " << slurp(io.path / "err") << slurp(log);
  }
  EXPECT_EQ(press_to_end(intro, id, env, 30), 0) << slurp(io.path / "err");
  const std::string report = slurp(log);
  ASSERT_NE(report.find("LEAK SUMMARY"), std::string::npos) << report;
  EXPECT_EQ(own_losses(report), std::vector<std::string>{});
}

}  // namespace
