// The desktop entries as a menu starts them, on a virtual X display with a
// real window manager (openbox): appgen's entry opens a terminal of 80x25
// titled for the program with appgen's title screen in it, in xterm (asked
// for the geometry) and in kitty (asked for the size in cells), and closes
// once appgen ends and a key is pressed; the intro's window has the class
// its entry names and a title a person reads as the program's name, on
// X11 and on Wayland.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;

void pause_ms(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// A key of a desktop entry's main group, empty when it has none.
std::string entry_value(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  return {};
}

std::string utf8_property(Display* d, Window w, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string value;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, XInternAtom(d, "UTF8_STRING", False),
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    value.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return value;
}

std::vector<Window> clients(Display* d) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Window> out;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 1024, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    const long* ids = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<Window>(ids[i]));
  }
  if (data != nullptr) XFree(data);
  return out;
}

struct window_names {
  std::string title, res_name, res_class;
};

window_names names_of(Display* d, Window w) {
  window_names n;
  n.title = utf8_property(d, w, "_NET_WM_NAME");
  // xterm names its window in WM_NAME alone, as compound text.
  XTextProperty text{};
  if (n.title.empty() && XGetWMName(d, w, &text) != 0 && text.value != nullptr) {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(d, &text, &list, &count) >= Success && count > 0) n.title = list[0];
    if (list != nullptr) XFreeStringList(list);
  }
  if (text.value != nullptr) XFree(text.value);
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint) != 0) {
    if (hint.res_name != nullptr) n.res_name = hint.res_name;
    if (hint.res_class != nullptr) n.res_class = hint.res_class;
  }
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return n;
}

// The window manager's client whose title or class is `wanted`, waited for
// up to `seconds`; 0 when none came.
Window wait_for_client(Display* d, const std::string& wanted, bool by_class, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    for (Window w : clients(d)) {
      const window_names n = names_of(d, w);
      if ((by_class ? n.res_class : n.title) == wanted) return w;
    }
    pause_ms(50);
  }
  return 0;
}

// openbox on the display, once it manages the screen.
pid_t start_openbox(Display* d, const std::string& display) {
  const pid_t wm = spawn({"openbox"}, environment({"DISPLAY=" + display}), "/dev/null", "/dev/null");
  for (int i = 0; i < 400; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool up = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0,
                                       1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                    count == 1;
    if (data != nullptr) XFree(data);
    if (up) return wm;
    pause_ms(50);
  }
  wait_exit(wm, 0);
  return -1;
}

// The program running from `exe` with `dir` as its working folder.
pid_t find_process(const std::string& exe, const std::string& dir) {
  std::error_code ec;
  for (const auto& p : fs::directory_iterator("/proc", ec)) {
    const std::string name = p.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (fs::read_symlink(p.path() / "exe", ec) == exe && fs::read_symlink(p.path() / "cwd", ec) == dir)
      return std::stoi(name);
  }
  return -1;
}

// Distinct colours in the window's picture, which is kept as a PPM file
// (`keep`) for a person to look at.
size_t colours_in(Display* d, Window w, const std::string& keep) {
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, w, &a) == 0) return 0;
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (image == nullptr) return 0;
  std::set<unsigned long> seen;
  FILE* f = std::fopen(keep.c_str(), "wb");
  if (f != nullptr) std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      seen.insert(pixel);
      const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                    static_cast<unsigned char>(pixel)};
      if (f != nullptr) std::fwrite(rgb, 1, 3, f);
    }
  if (f != nullptr) std::fclose(f);
  XDestroyImage(image);
  return seen.size();
}

struct x_desktop {
  virtual_display x;
  Display* d = nullptr;
  pid_t wm = -1;
  x_desktop() : x("1280x1024x24") {
    if (x.name.empty()) return;
    d = XOpenDisplay(x.name.c_str());
    if (d != nullptr) wm = start_openbox(d, x.name);
  }
  x_desktop(const x_desktop&) = delete;
  x_desktop& operator=(const x_desktop&) = delete;
  ~x_desktop() {
    if (wm > 0) wait_exit(wm, 0);
    if (d != nullptr) XCloseDisplay(d);
  }
};

void press(const x_desktop& desk, Window w, const std::string& key) {
  wait_exit(spawn({"xdotool", "windowactivate", "--sync", std::to_string(w), "key", "--clearmodifiers", key},
                  environment({"DISPLAY=" + desk.x.name}), "/dev/null", "/dev/null"),
            20);
}

}  // namespace

TEST(MenuEntry, AppgenOpensAnEightyByTwentyFiveTerminalWithTheTitleScreen) {
  std::setlocale(LC_ALL, "C.UTF-8");  // window titles read as UTF-8
  x_desktop desk;
  ASSERT_NE(desk.d, nullptr) << "Xvfb did not start: " << slurp(desk.x.log);
  ASSERT_GT(desk.wm, 0) << "openbox did not start";
  const std::string exec = entry_value(APPGEN_ENTRY, "Exec");
  const std::string title = entry_value(APPGEN_ENTRY, "Name");
  ASSERT_FALSE(exec.empty());
  ASSERT_EQ(entry_value(APPGEN_ENTRY, "Terminal"), "false") << "the starter opens its own terminal";
  const std::string appgen = fs::canonical(APPGEN_PATH).string();
  for (const char* terminal : {"xterm", "kitty"}) {
    SCOPED_TRACE(terminal);
    temp_dir dir;
    const fs::path bin = dir.path / "bin", home = dir.path / "home";
    fs::create_directories(bin);
    fs::create_directories(home);
    // The desktop's choice of terminal, as Debian's alternatives make it.
    fs::create_symlink(std::string("/usr/bin/") + terminal, bin / "x-terminal-emulator");
    const std::string err = temp_file("menu-err");
    const pid_t started = spawn({exec},
                                environment({"DISPLAY=" + desk.x.name, "HOME=" + home.string(),
                                             "PATH=" + bin.string() + ":/usr/bin:/bin", "LIBGL_ALWAYS_SOFTWARE=1"}),
                                "/dev/null", err);
    const Window w = wait_for_client(desk.d, title, false, 60);
    EXPECT_NE(w, 0u) << "no window titled " << title << ": " << slurp(err);
    pid_t program = -1;
    for (int i = 0; i < 400 && program < 0; ++i, pause_ms(50)) program = find_process(appgen, home.string());
    EXPECT_GT(program, 0) << "appgen did not start in the home folder";
    if (w != 0 && program > 0) {
      // The terminal appgen draws on, as appgen itself sees it.
      const int tty = open(("/proc/" + std::to_string(program) + "/fd/1").c_str(), O_RDWR | O_NOCTTY);
      winsize size{};
      EXPECT_TRUE(tty >= 0 && ioctl(tty, TIOCGWINSZ, &size) == 0);
      if (tty >= 0) close(tty);
      EXPECT_EQ(size.ws_col, 80);
      EXPECT_EQ(size.ws_row, 25);
      // The title screen is drawn in many colours; the notice asking for
      // more room in one on black.
      size_t colours = 0;
      const std::string picture = std::string("menu-entry-") + terminal + ".ppm";
      for (int i = 0; i < 100 && colours < 8; ++i, pause_ms(100)) colours = colours_in(desk.d, w, picture);
      EXPECT_GE(colours, 8u) << "the window shows no title screen (see " << picture << ")";
      // Ctrl-C ends appgen on its title; the window waits for a key, then goes.
      press(desk, w, "ctrl+c");
      for (int i = 0; i < 200 && find_process(appgen, home.string()) > 0; ++i) pause_ms(50);
      EXPECT_LT(find_process(appgen, home.string()), 0) << "appgen did not end on Ctrl-C";
      press(desk, w, "x");
    }
    EXPECT_GE(wait_exit(started, 20), 0) << "the terminal did not close after the key";
    unlink(err.c_str());
  }
}

TEST(MenuEntry, TheIntrosWindowHasTheClassItsEntryNamesAndItsTitle) {
  std::setlocale(LC_ALL, "C.UTF-8");
  x_desktop desk;
  ASSERT_NE(desk.d, nullptr) << "Xvfb did not start: " << slurp(desk.x.log);
  ASSERT_GT(desk.wm, 0) << "openbox did not start";
  const std::string id = fs::path(INTRO_ENTRY).stem().string();
  const std::string wm_class = entry_value(INTRO_ENTRY, "StartupWMClass");
  EXPECT_EQ(wm_class, id) << "docks match the window's class with the entry's name";
  const std::string err = temp_file("intro-err");
  // The entry's command as installed beside this build's intro.
  const pid_t intro = spawn({std::string(MEMBERLIST_DIR) + "/" + entry_value(INTRO_ENTRY, "Exec")},
                            environment({"DISPLAY=" + desk.x.name}), "/dev/null", err);
  const Window w = wait_for_client(desk.d, wm_class, true, 30);
  ASSERT_NE(w, 0u) << "no window of class " << wm_class << ": " << slurp(err);
  const window_names n = names_of(desk.d, w);
  EXPECT_EQ(n.res_class, id);
  EXPECT_EQ(n.res_name, id);
  EXPECT_EQ(n.title, entry_value(INTRO_ENTRY, "Name"));
  kill(intro, SIGTERM);
  EXPECT_GE(wait_exit(intro, 20), 0);
  unlink(err.c_str());
}

// On a Wayland desktop (weston) the intro's window asks for the same app id
// and title, as the protocol log of its own side shows them.
TEST(MenuEntry, TheIntrosWaylandWindowHasTheAppIdItsEntryNamesAndItsTitle) {
  virtual_display x("1024x768x24");
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.log);
  temp_dir runtime;
  const std::string xdg = "XDG_RUNTIME_DIR=" + runtime.path.string();
  const std::string log = temp_file("weston");
  const pid_t weston = spawn({"weston", "--backend=x11-backend.so", "--use-pixman", "--width=800", "--height=600",
                              "--no-input", "--socket=wayland-0", "--idle-time=0"},
                             environment({"DISPLAY=" + x.name, xdg}), "/dev/null", log);
  bool up = false;
  for (int i = 0; i < 200 && !up; ++i, pause_ms(50)) up = fs::exists(runtime.path / "wayland-0");
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";  // SDL's display libraries keep what they allocated
  if (const char* a = std::getenv("ASAN_OPTIONS")) asan = "ASAN_OPTIONS=" + std::string(a) + ":detect_leaks=0";
  const std::string err = temp_file("intro-wayland");
  const std::string app_id = "set_app_id(\"" + entry_value(INTRO_ENTRY, "StartupWMClass") + "\")";
  const std::string title = "set_title(\"" + entry_value(INTRO_ENTRY, "Name") + "\")";
  std::string said;
  if (up) {
    const pid_t intro = spawn({std::string(MEMBERLIST_DIR) + "/" + entry_value(INTRO_ENTRY, "Exec")},
                              environment({xdg, "WAYLAND_DISPLAY=wayland-0", "WAYLAND_DEBUG=client", asan}),
                              "/dev/null", err);
    for (int i = 0; i < 200 && said.find(app_id) == std::string::npos; ++i, pause_ms(50)) said = slurp(err);
    kill(intro, SIGTERM);
    wait_exit(intro, 10);
  }
  kill(weston, SIGTERM);
  wait_exit(weston, 10);
  const std::string weston_said = slurp(log);
  unlink(log.c_str());
  unlink(err.c_str());
  ASSERT_TRUE(up) << "weston did not start: " << weston_said;
  EXPECT_NE(said.find(app_id), std::string::npos) << "no " << app_id << " in: " << said.substr(0, 2000);
  EXPECT_NE(said.find(title), std::string::npos) << "no " << title;
}
