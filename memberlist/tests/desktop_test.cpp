// The intro's window on desktops of several sizes, each a virtual X display
// with a real window manager (openbox) and, where a laptop has one, a panel
// that reserves an edge. The window opens whole inside what the desktop
// leaves free, decorations included, at the largest 4:3 multiple that fits,
// centred; made wider by hand it shows the picture between black bars.
// Then a Wayland desktop at scale 2, where the picture must be drawn at the
// output's own pixels. MEMBERLIST_DESKTOP_SHOTS names a folder to keep each
// screen as a PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "child_process.h"
#include "geometry.h"
#include "scale.h"

// Last: its macros (None, Bool, Status) would clash with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct rect {
  int x, y, w, h;
  bool operator==(const rect&) const = default;
};

std::string show(const rect& r) {
  return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

void pause_ms(int ms) {
  const timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// Where pixel (x, y) of a screen w pixels wide is kept.
size_t at(int x, int y, int w) { return static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x); }

// A property of 32-bit items (Xlib hands them over as longs); empty when absent.
std::vector<long> property(Display* d, Window w, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long n = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, type, &actual, &format, &n, &after, &data) !=
          Success ||
      data == nullptr)
    return {};
  std::vector<long> v;
  if (format == 32) v.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
  XFree(data);
  return v;
}

// A desktop panel: a dock window along the top or bottom edge that reserves
// its height there, as a taskbar does.
Window open_panel(Display* d, int screen_w, int screen_h, bool top, int height) {
  const Window root = DefaultRootWindow(d);
  const Window w =
      XCreateSimpleWindow(d, root, 0, top ? 0 : screen_h - height, static_cast<unsigned>(screen_w),
                          static_cast<unsigned>(height), 0, 0, 0x3060a0);
  const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dock), 1);
  // left, right, top, bottom; then the start and end of each along its edge
  long strut[12] = {0, 0, top ? height : 0, top ? 0 : height, 0, 0, 0, 0, 0, 0, 0, 0};
  if (top) {
    strut[9] = screen_w - 1;
  } else {
    strut[11] = screen_w - 1;
  }
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 12);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 4);
  // Placed where it was made, not where the window manager would choose.
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = 0;
  hints.y = top ? 0 : screen_h - height;
  hints.width = screen_w;
  hints.height = height;
  XSetWMNormalHints(d, w, &hints);
  XMapWindow(d, w);
  XSync(d, False);
  return w;
}

// Whether the window manager serves requests yet. Openbox publishes its
// check window and work area before its event loop runs, and a request that
// comes in between is dropped: a panel mapped then is never managed, its
// strut never counted. So a window asks for its frame extents, again every
// tenth of a second, until the answer is there.
bool wm_serving(Display* d) {
  const Window root = DefaultRootWindow(d);
  const Window probe = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = probe;
  e.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
  e.xclient.format = 32;
  bool answered = false;
  for (int i = 0; i < 2000 && !answered; ++i) {
    if (i % 10 == 0) {
      XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
      XSync(d, False);
    }
    answered = !property(d, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty();
    if (!answered) pause_ms(10);
  }
  XDestroyWindow(d, probe);
  XSync(d, False);
  return answered;
}

// The window manager's client of the intro's class; 0 when there is none yet.
Window find_intro(Display* d) {
  for (long c : property(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW)) {
    XClassHint hint{};
    const bool hit = XGetClassHint(d, static_cast<Window>(c), &hint) != 0 && hint.res_class != nullptr &&
                     std::string(hint.res_class) == window_class;
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    if (hit) return static_cast<Window>(c);
  }
  return 0;
}

// Where a window is on the screen: its inside, and the outside of the frame
// window the window manager put around it.
struct placed {
  rect inside{};
  rect outside{};
  bool viewable = false;
  bool operator==(const placed&) const = default;
};

placed where(Display* d, Window w) {
  placed p;
  XWindowAttributes a;
  if (XGetWindowAttributes(d, w, &a) == 0) return p;
  Window child = 0;
  int x = 0;
  int y = 0;
  const Window root = DefaultRootWindow(d);
  XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
  p.inside = {x, y, a.width, a.height};
  p.viewable = a.map_state == IsViewable;
  Window top = w;
  for (;;) {
    Window r = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, top, &r, &parent, &children, &n) == 0) break;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  XWindowAttributes f;
  if (XGetWindowAttributes(d, top, &f) != 0)
    p.outside = {f.x, f.y, f.width + 2 * f.border_width, f.height + 2 * f.border_width};
  return p;
}

// Whether the window shows anything but black. The intro draws only once
// its window has its place, so this tells a fitted window from a new one.
bool drawn(Display* d, Window w, const rect& r) {
  XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
  if (img == nullptr) return false;
  bool any = false;
  for (int y = 0; y < r.h && !any; y += 2)
    for (int x = 0; x < r.w && !any; x += 2) any = (XGetPixel(img, x, y) & 0xFFFFFF) != 0;
  XDestroyImage(img);
  return any;
}

// The window once the window manager and the intro are done moving it:
// drawn, and the same over half a second; false when it never settles.
bool settle(Display* d, Window w, placed& p) {
  int same = 0;
  for (int i = 0; i < 200 && same < 5; ++i) {
    pause_ms(100);
    const placed now = where(d, w);
    same = now == p && now.viewable && drawn(d, w, now.inside) ? same + 1 : 0;
    p = now;
  }
  return same >= 5;
}

// The screen as 0xRRGGBB pixels.
std::vector<uint32_t> screen_pixels(Display* d, int w, int h) {
  std::vector<uint32_t> px;
  XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                          AllPlanes, ZPixmap);
  if (img == nullptr) return px;
  px.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[at(x, y, w)] = XGetPixel(img, x, y) & 0xFFFFFF;
  XDestroyImage(img);
  return px;
}

void keep_png(const std::vector<uint32_t>& px, int w, int h, const std::string& name) {
  const char* dir = std::getenv("MEMBERLIST_DESKTOP_SHOTS");
  if (dir == nullptr || *dir == '\0' || px.empty()) return;
  const std::string path = std::string(dir) + "/" + name + ".png";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = px[at(x, y, w)];
      const size_t i = static_cast<size_t>(x) * 3;
      row[i] = static_cast<png_byte>(p >> 16);
      row[i + 1] = static_cast<png_byte>(p >> 8);
      row[i + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// How many pixels of the area are not black.
int lit(const std::vector<uint32_t>& px, int screen_w, const rect& r) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) n += px[at(x, y, screen_w)] != 0;
  return n;
}

bool inside(const rect& a, const rect& outer) {
  return a.x >= outer.x && a.y >= outer.y && a.x + a.w <= outer.x + outer.w && a.y + a.h <= outer.y + outer.h;
}

struct desktop {
  const char* name;
  int w, h;
  int panel;  // its height; 0 none, below zero at the top
};

void PrintTo(const desktop& c, std::ostream* os) {
  *os << c.w << "x" << c.h << (c.panel > 0 ? ", panel below" : c.panel < 0 ? ", panel above" : "");
}

class Desktop : public testing::TestWithParam<desktop> {};

TEST_P(Desktop, WindowOpensWholeInTheFreeAreaAndKeepsItsBars) {
  const desktop& c = GetParam();
  virtual_display x(std::to_string(c.w) + "x" + std::to_string(c.h) + "x24");
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.log);
  Display* d = XOpenDisplay(x.name.c_str());
  ASSERT_NE(d, nullptr);
  const Window root = DefaultRootWindow(d);
  const std::string display = "DISPLAY=" + x.name;
  const std::string wm_log = temp_file("openbox");
  const pid_t wm = spawn({"openbox"}, environment({display}), "/dev/null", wm_log);
  bool wm_up = false;
  for (int i = 0; i < 400 && !wm_up; ++i) {
    pause_ms(50);
    // The work area is published once openbox has taken the screen.
    wm_up = !property(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty() &&
            !property(d, root, "_NET_WORKAREA", XA_CARDINAL).empty();
  }
  wm_up = wm_up && wm_serving(d);
  // The work area is what the panel leaves; the window manager says it.
  const int panel_h = std::abs(c.panel);
  rect work{0, c.panel < 0 ? panel_h : 0, c.w, c.h - panel_h};
  std::vector<long> area;
  Window panel = 0;
  if (wm_up && c.panel != 0) panel = open_panel(d, c.w, c.h, c.panel < 0, panel_h);
  for (int i = 0; i < 300 && wm_up; ++i) {
    area = property(d, root, "_NET_WORKAREA", XA_CARDINAL);
    if (area.size() >= 4 && rect{int(area[0]), int(area[1]), int(area[2]), int(area[3])} == work) break;
    if (panel != 0 && i % 40 == 39) {
      // Should openbox still have missed it: shown again.
      XUnmapWindow(d, panel);
      XMapWindow(d, panel);
      XSync(d, False);
    }
    pause_ms(50);
  }

  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  if (const char* a = std::getenv("ASAN_OPTIONS")) asan = "ASAN_OPTIONS=" + std::string(a) + ":detect_leaks=0";
  const std::string err = temp_file("err");
  pid_t intro = -1;
  Window w = 0;
  placed p;
  bool settled = false;
  if (wm_up) {
    intro = spawn({MEMBERLIST_EXE}, environment({display, asan}), "/dev/null", err);
    for (int i = 0; i < 400 && w == 0; ++i) {
      pause_ms(50);
      w = find_intro(d);
    }
    if (w != 0) settled = settle(d, w, p);
  }
  const std::vector<long> frame = w != 0 ? property(d, w, "_NET_FRAME_EXTENTS", XA_CARDINAL) : std::vector<long>{};
  const std::string shot = std::string("desktop-") + std::to_string(c.w) + "x" + std::to_string(c.h) +
                           (c.panel > 0 ? "-panel-below" : c.panel < 0 ? "-panel-above" : "");
  std::vector<uint32_t> px;
  if (settled) {
    pause_ms(500);  // a few stars drawn
    px = screen_pixels(d, c.w, c.h);
    keep_png(px, c.w, c.h, shot);
  }

  // Made wider than 4:3: the picture stays 4:3, centred between black bars.
  placed wide = p;
  std::vector<uint32_t> wide_px;
  if (settled) {
    XResizeWindow(d, w, static_cast<unsigned>(p.inside.w + p.inside.w / 4), static_cast<unsigned>(p.inside.h));
    XSync(d, False);
    if (settle(d, w, wide)) {
      pause_ms(500);
      wide_px = screen_pixels(d, c.w, c.h);
      keep_png(wide_px, c.w, c.h, shot + "-wider");
    }
  }

  if (intro > 0) {
    kill(intro, SIGTERM);
    wait_exit(intro, 10);
  }
  const std::string errors = slurp(err);
  kill(wm, SIGTERM);
  wait_exit(wm, 10);
  XCloseDisplay(d);
  const std::string wm_says = slurp(wm_log);
  unlink(err.c_str());
  unlink(wm_log.c_str());

  ASSERT_TRUE(wm_up) << "openbox did not start: " << wm_says;
  ASSERT_GE(area.size(), 4u);
  ASSERT_EQ((rect{int(area[0]), int(area[1]), int(area[2]), int(area[3])}), work) << "the panel reserved no edge";
  ASSERT_NE(w, 0u) << "no window appeared: " << errors;
  ASSERT_TRUE(settled) << "the window kept moving: " << show(p.inside);
  ASSERT_EQ(frame.size(), 4u) << "the window manager gave no frame extents";
  const int left = int(frame[0]);
  const int right = int(frame[1]);
  const int top = int(frame[2]);
  const int bottom = int(frame[3]);
  EXPECT_GT(top, 0) << "no title bar to fit";
  const rect& in = p.inside;
  const rect& out = p.outside;
  // The frame window is the inside with the extents around it.
  EXPECT_EQ(out, (rect{in.x - left, in.y - top, in.w + left + right, in.h + top + bottom})) << show(in);
  EXPECT_TRUE(inside(out, {0, 0, c.w, c.h})) << "frame " << show(out) << " leaves the screen";
  EXPECT_TRUE(inside(out, work)) << "frame " << show(out) << " covers the panel, work area " << show(work);
  EXPECT_EQ(in.w * 3, in.h * 4) << show(in);
  EXPECT_EQ(in.w % 320, 0) << show(in);
  EXPECT_TRUE(in.w + 320 + left + right > work.w || in.h + 240 + top + bottom > work.h)
      << show(in) << " is not the largest multiple that fits " << show(work);
  EXPECT_LE(std::abs((out.x - work.x) - (work.x + work.w - out.x - out.w)), 1) << show(out) << " in " << show(work);
  EXPECT_LE(std::abs((out.y - work.y) - (work.y + work.h - out.y - out.h)), 1) << show(out) << " in " << show(work);
  EXPECT_EQ(errors, "");

  ASSERT_FALSE(px.empty());
  EXPECT_GT(lit(px, c.w, in), 0) << "the window shows nothing";
  // The title bar is drawn on the screen, above the picture.
  EXPECT_GT(lit(px, c.w, {in.x, out.y, in.w, top}), in.w) << "no title bar on the screen";

  ASSERT_FALSE(wide_px.empty()) << "the wider window did not settle";
  ASSERT_EQ(wide.inside.w, in.w + in.w / 4) << "the window manager refused the new width";
  ASSERT_TRUE(inside(wide.inside, {0, 0, c.w, c.h})) << show(wide.inside);
  const int bar = (wide.inside.w - in.w) / 2;
  const rect& wi = wide.inside;
  EXPECT_EQ(lit(wide_px, c.w, {wi.x, wi.y, bar - 1, wi.h}), 0) << "the left bar is not black";
  EXPECT_EQ(lit(wide_px, c.w, {wi.x + wi.w - bar + 1, wi.y, bar - 1, wi.h}), 0) << "the right bar is not black";
  EXPECT_GT(lit(wide_px, c.w, {wi.x + bar, wi.y, in.w, wi.h}), 0) << "the picture between the bars is black";
}

// The intro's picture on a screen: where its background colour, the
// commonest of the w x h corner, reaches.
rect picture_in(const std::vector<uint32_t>& px, int screen_w, int w, int h) {
  if (px.empty()) return {0, 0, 0, 0};
  std::map<uint32_t, int> counts;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ++counts[px[at(x, y, screen_w)]];
  uint32_t background = 0;
  int most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) std::tie(background, most) = std::tie(colour, n);
  int x0 = w;
  int y0 = h;
  int x1 = 0;
  int y1 = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[at(x, y, screen_w)] == background) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
      }
  return {x0, y0, x1 - x0, y1 - y0};
}

// A Wayland desktop at scale 2 (weston, shown in a window of a virtual X
// display): the window gets twice as many pixels as coordinates and the
// picture is drawn at those pixels.
TEST(HighDensity, PictureIsDrawnAtTheOutputsPixels) {
  virtual_display x("1700x1300x24");
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start: " << slurp(x.log);
  Display* d = XOpenDisplay(x.name.c_str());
  ASSERT_NE(d, nullptr);
  char dir_template[] = "/tmp/memberlist-wayland-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string runtime = dir_template;
  const std::string xdg = "XDG_RUNTIME_DIR=" + runtime;
  const std::string log = temp_file("weston");
  // Without input devices: weston draws its pointer into its output wherever
  // the X pointer happened to enter, which may be on the picture.
  const pid_t weston = spawn({"weston", "--backend=x11-backend.so", "--use-pixman", "--width=800", "--height=600",
                              "--scale=2", "--no-input", "--socket=wayland-0", "--idle-time=0"},
                             environment({"DISPLAY=" + x.name, xdg}), "/dev/null", log);
  // The compositor is up once its socket is there.
  bool up = false;
  for (int i = 0; i < 200 && !up; ++i) {
    pause_ms(50);
    up = access((runtime + "/wayland-0").c_str(), F_OK) == 0;
  }
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  if (const char* a = std::getenv("ASAN_OPTIONS")) asan = "ASAN_OPTIONS=" + std::string(a) + ":detect_leaks=0";
  const std::string err = temp_file("err");
  pid_t intro = -1;
  if (up) intro = spawn({MEMBERLIST_EXE}, environment({xdg, "WAYLAND_DISPLAY=wayland-0", asan}), "/dev/null", err);
  // Screens taken until the picture shows whole, with some stars on it.
  const int sw = 1700;
  std::vector<uint32_t> px;
  rect pic{0, 0, 0, 0};
  int running = up ? -1 : 0;
  for (int i = 0; i < 80 && running < 0; ++i) {
    pause_ms(250);
    px = screen_pixels(d, sw, 1300);
    pic = picture_in(px, sw, 1600, 1200);
    if (pic.w == 1280 && pic.h == 960 && i > 0) break;
    running = wait_exit(intro, 0, false);
  }
  pause_ms(500);
  px = screen_pixels(d, sw, 1300);
  pic = picture_in(px, sw, 1600, 1200);
  keep_png(px, sw, 1300, "desktop-wayland-scale-2");
  if (running < 0) running = wait_exit(intro, 0, false);
  if (running < 0) {
    kill(intro, SIGTERM);
    wait_exit(intro, 10);
  }
  const std::string errors = slurp(err);
  kill(weston, SIGTERM);
  wait_exit(weston, 10);
  XCloseDisplay(d);
  const std::string says = slurp(log);
  unlink(err.c_str());
  unlink(log.c_str());
  std::filesystem::remove_all(runtime);
  ASSERT_TRUE(up) << "weston did not start: " << says;
  ASSERT_EQ(running, -1) << "the intro ended early: " << errors;
  ASSERT_FALSE(px.empty());

  // A 640x480 window at scale 2.
  ASSERT_EQ(pic.w, 1280) << show(pic);
  ASSERT_EQ(pic.h, 960) << show(pic);

  // Drawn at 1280x960, neighbouring rows (columns) that come from the same
  // source row (column) unblended are the same. A 640x480 picture enlarged
  // by the compositor would repeat or blend its rows in pairs instead.
  auto same_rows = [&](int a, int b) {
    for (int c = pic.x; c < pic.x + pic.w; ++c)
      if (px[at(c, a, sw)] != px[at(c, b, sw)]) return false;
    return true;
  };
  auto same_cols = [&](int a, int b) {
    for (int r = pic.y; r < pic.y + pic.h; ++r)
      if (px[at(a, r, sw)] != px[at(b, r, sw)]) return false;
    return true;
  };
  std::vector<scale_tap> rows(960);
  std::vector<scale_tap> cols(1280);
  scale_taps(200, 960, sharp_scale(960, 16384), rows.data());
  scale_taps(320, 1280, sharp_scale(960, 16384), cols.data());
  auto one_source = [](const scale_tap& a, const scale_tap& b) {
    return a.weight == 0 && b.weight == 0 && a.first == b.first;
  };
  int row_pairs = 0;
  int row_breaks = 0;
  std::vector<int> split_rows;
  for (int r = 0; r + 1 < 960; ++r) {
    const bool same = same_rows(pic.y + r, pic.y + r + 1);
    if (one_source(rows[static_cast<size_t>(r)], rows[static_cast<size_t>(r) + 1])) {
      ++row_pairs;
      if (!same) split_rows.push_back(r);
    } else {
      row_breaks += same ? 0 : 1;
    }
  }
  int col_pairs = 0;
  std::vector<int> split_cols;
  for (int c = 0; c + 1 < 1280; ++c) {
    if (!one_source(cols[static_cast<size_t>(c)], cols[static_cast<size_t>(c) + 1])) continue;
    ++col_pairs;
    if (!same_cols(pic.x + c, pic.x + c + 1)) split_cols.push_back(c);
  }
  EXPECT_GT(row_pairs, 500);
  EXPECT_GT(col_pairs, 900);
  EXPECT_EQ(split_rows.size(), 0u) << "rows of one source row differ, the first at " << split_rows.front();
  EXPECT_EQ(split_cols.size(), 0u) << "columns of one source column differ, the first at " << split_cols.front();
  // The picture has rows that differ where its source rows change.
  EXPECT_GT(row_breaks, 20);
  EXPECT_EQ(errors, "");
}

INSTANTIATE_TEST_SUITE_P(Openbox, Desktop,
                         testing::Values(desktop{"small", 640, 480, 0}, desktop{"laptop_panel_below", 1366, 768, 32},
                                         desktop{"laptop_panel_above", 1366, 768, -28},
                                         desktop{"full_hd", 1920, 1080, 0}),
                         [](const testing::TestParamInfo<desktop>& i) { return std::string(i.param.name); });

}  // namespace
