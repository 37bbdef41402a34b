// The browser device: keys taken from the page, the clock and the sleeps the
// page's. A sleep suspends the intro (ASYNCIFY) and hands the page back to
// the browser until the time comes or a key arrives, so nothing spins.
// A picture handed over at its refresh is kept as palette indices and levels;
// the page turns the newest one into canvas pixels only when the browser
// paints (web_picture), so a refresh the screen never shows costs no drawing.
#include <emscripten.h>

#include <cstdint>
#include <cstring>

#include "device.h"
#include "scale.h"
#include "vga_state.h"

namespace {

uint8_t kept_frame[320 * 200];  // the picture due last, as it stood at its refresh
uint8_t kept_levels[768];
uint32_t pixels[320 * 200];     // that picture as the canvas's RGBA bytes

}  // namespace

// The page is handed a way to the picture's pixels; the memory they lie in may
// be replaced as it grows, so they are looked up at each paint.
EM_JS(int, page_open, (), {
  return Module.page.open(() => {
    const at = Module._web_picture();
    return HEAPU8.subarray(at, at + 256000);
  }) ? 1 : 0;
});
EM_JS(void, page_present, (uint32_t number), { Module.page.present(number); });
EM_JS(int, page_key_waiting, (), { return Module.page.key_waiting() ? 1 : 0; });
EM_JS(int, page_read_key, (), { return Module.page.read_key(); });
EM_JS(double, page_now_ms, (), { return Module.page.now_ms(); });
EM_ASYNC_JS(void, page_sleep_until, (double t_ms), { await Module.page.sleep_until(t_ms); });
EM_JS(void, page_close, (), { Module.page.close(); });

// The picture kept last as RGBA, for the page's paint; called while the intro
// sleeps, it neither sleeps nor touches the intro's state.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* web_picture() {
  uint32_t colours[256];
  // Bytes red, green, blue, alpha in memory, as ImageData holds them.
  palette_colours(kept_levels, 0, 8, 16, colours);
  for (uint32_t& c : colours) c |= 0xFF000000u;
  for (int i = 0; i < 320 * 200; ++i) pixels[i] = colours[kept_frame[i]];
  return pixels;
}

// false when the page cannot show the intro; the page has said why.
bool device_open() { return page_open() != 0; }

void device_present(const uint8_t* frame, const uint8_t* levels, uint64_t) {
  // The frame store goes on to the next picture before the browser paints.
  std::memcpy(kept_frame, frame, sizeof kept_frame);
  std::memcpy(kept_levels, levels, sizeof kept_levels);
  // The frame store holds the frame handed over last: its number (1 for the
  // first, counting on across repetitions) goes on the canvas as data-frame.
  page_present(vga_record().frames_handed);
}

bool device_key_waiting() { return page_key_waiting() != 0; }
uint8_t device_read_key() { return static_cast<uint8_t>(page_read_key()); }
uint64_t device_now_ns() { return static_cast<uint64_t>(page_now_ms() * 1e6); }
void device_sleep_until(uint64_t t_ns) { page_sleep_until(static_cast<double>(t_ns) / 1e6); }
void device_close() { page_close(); }
