// memberlist's display device: the window or the terminal, chosen once when
// the device opens, every later call handed to that one.
#include "display.h"

#include <unistd.h>

#include <cstdlib>

#include "device.h"
#include "terminal.h"
#include "window.h"

display_choice display_wanted = display_choice::automatic;

namespace {

bool on_terminal = false;

bool set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

}  // namespace

bool device_open() {
  on_terminal = display_wanted == display_choice::terminal;
  if (display_wanted == display_choice::automatic) {
    // Over SSH or on a console with no display, the terminal is the screen;
    // a video driver asked for by name is the window's business.
    on_terminal = !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER") && isatty(STDOUT_FILENO);
  }
  return on_terminal ? terminal_open() : window_open();
}

void device_present(const uint8_t* frame, const uint8_t* levels, uint64_t boundary) {
  if (on_terminal) {
    terminal_present(frame, levels, boundary);
  } else {
    window_present(frame, levels, boundary);
  }
}

bool device_key_waiting() { return on_terminal ? terminal_key_waiting() : window_key_waiting(); }
uint8_t device_read_key() { return on_terminal ? terminal_read_key() : window_read_key(); }
uint64_t device_now_ns() { return on_terminal ? terminal_now_ns() : window_now_ns(); }

void device_sleep_until(uint64_t t_ns) {
  if (on_terminal) {
    terminal_sleep_until(t_ns);
  } else {
    window_sleep_until(t_ns);
  }
}

void device_close() {
  if (on_terminal) {
    terminal_close();
  } else {
    window_close();
  }
}
