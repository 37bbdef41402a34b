// Closing the intro's window, as a window manager's close button does: the
// WM_DELETE_WINDOW message ends the intro as a key would, with status 0.
// Runs on a virtual X display of its own; every wait is bounded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "child_process.h"

// Last: its macros (None, Bool, Status) would clash with the test framework's names.
#include <X11/Xlib.h>

namespace {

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
  // SDL unloads the display libraries before a leak checker looks, so their
  // leftovers cannot be told from the intro's: leaks are not checked here.
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  if (const char* a = std::getenv("ASAN_OPTIONS")) asan = "ASAN_OPTIONS=" + std::string(a) + ":detect_leaks=0";
  const pid_t intro = spawn({MEMBERLIST_EXE}, environment({display, asan}), out, err);

  const std::string id = intro_window(environment({display}));
  const unsigned long window = std::strtoul(id.c_str(), nullptr, 10);
  int status = -1;
  if (window != 0) {
    // Asked again if the first request came before the window took events.
    for (int attempt = 0; attempt < 3 && status < 0; ++attempt) {
      EXPECT_TRUE(ask_to_close(x.name, window));
      status = wait_exit(intro, 5, false);
    }
  }
  if (status < 0) status = wait_exit(intro, 0);
  const std::string errors = slurp(err);
  for (const std::string& f : {out, err}) unlink(f.c_str());
  ASSERT_NE(window, 0u) << "no window appeared: " << errors;
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(errors, "");
}

}  // namespace
