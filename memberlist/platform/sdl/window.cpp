// The SDL2 display device (window.h): a window that shows each picture the PC hands it
// at its refresh boundary. The picture is scaled to the window's pixels here
// (scale.h) and only copied out: on X11 through shared memory of our own
// (x11_present.h), elsewhere to the window surface, or where the window has
// more pixels than coordinates (high DPI), through a streaming texture of the
// drawable's size. Either way no scaling is left to the GPU or to a software
// rasterizer standing in for one, and outside the texture only the tiles
// that look different are shown. On X11 a picture may go into either of
// two images, each written with what changed since the picture it holds.
#include <SDL.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "window.h"
#include "window_name.h"
#include "geometry.h"
#include "keys.h"
#include "refresh.h"
#include "refresh_log.h"
#include "scale.h"
#include "x11_lost.h"
#include "x11_present.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;  // only for a high-DPI window
SDL_Texture* screen = nullptr;     // the renderer's drawable, 1:1
SDL_Surface* staging = nullptr;    // 32-bit pixels for a window surface of another depth
bool x11 = false;                  // shown through x11_present, not the window surface
scale_plan plan;
bool repaint = true;  // the whole window is written again: new, resized or exposed
// MEMBERLIST_PRESENT_WHOLE in the environment: every refresh writes and
// shows the whole window, the floor memberlist-bench sets the changes beside.
bool present_whole = false;
const SDL_Surface* surface_seen = nullptr;
std::vector<picture_rect> written;  // what the last scaling wrote
std::vector<picture_rect> tiles;    // what looks different in it (changed_tiles)
bool show_whole = false;            // the whole window is to be shown
std::vector<SDL_Rect> pending;      // written since the last present, to be shown
bool texture_ready = false;         // the texture holds a picture not yet presented

// What the window shows now, so that only what looks different is redrawn.
uint8_t shown_video[320 * 200];
uint32_t shown_colours[256];
// Pictures are counted as they are shown; `shown_count` is the one on view.
// Each image written into holds one of them (-1: nothing yet), and
// `last_blocks` are the blocks that changed from the picture before it.
int64_t shown_count = 0;
int64_t image_holds[2] = {-1, -1};
uint32_t last_blocks[PICTURE_H];
int image = 0;  // the image frame_pixels handed out: 0 outside x11_present
uint64_t clock_start_ns = 0;
std::deque<uint8_t> keys;
bool closed = false;  // the window's close button: ends the intro as a key does

uint64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void close_window() {
  refresh_log_waits(x11_present_others(), x11_present_waits());
  refresh_log_write();
  x11_present_close();
  image = 0;
  image_holds[0] = image_holds[1] = -1;
  x11 = false;
  if (screen != nullptr) SDL_DestroyTexture(screen);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (staging != nullptr) SDL_FreeSurface(staging);
  if (window != nullptr) SDL_DestroyWindow(window);
  screen = nullptr;
  renderer = nullptr;
  staging = nullptr;
  window = nullptr;
  surface_seen = nullptr;
  plan = scale_plan{};
  pending.clear();
  texture_ready = false;
  SDL_Quit();
}

// One line saying why there is no window; always false.
bool refuse(std::string why) {
  for (char& c : why) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "memberlist: %s\n", why.c_str());
  close_window();
  return false;
}

bool no_window(const std::string& cause) { return refuse("cannot open a window: " + cause); }

// Why SDL could not start a driver, in words that name the display. SDL's
// x11 driver says only that it is "not available" when the server named by
// DISPLAY cannot be reached.
std::string driver_failure(const std::string& driver) {
  const std::string error = SDL_GetError();
  const char* display = std::getenv("DISPLAY");
  if (driver == "x11" && error == "x11 not available" && display != nullptr) {
    return std::string("cannot open display ") + display;
  }
  return error;
}

// Once a driver runs: under X11, a lost server or window ends the intro in
// one line of our own.
bool video_started() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::string(driver) == "x11") x11_watch(std::getenv("DISPLAY"));
  return true;
}

// With no driver asked for, SDL falls back on drivers that show nothing, and
// probing a missing display system prints its own complaints; so the driver
// is chosen here from the display the environment names.
bool start_video() {
  // The window's class on X11 and app id on Wayland are the desktop entry's
  // name, by which docks and task bars match the window with its entry.
  setenv("SDL_VIDEO_X11_WMCLASS", window_class, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", window_class, 0);
  // X11 takes the title in UTF-8 (_NET_WM_NAME) only under a UTF-8 locale.
  setlocale(LC_CTYPE, "C.UTF-8");
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && *asked != '\0') {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return refuse(driver_failure(asked));
    return video_started();
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool has_x11 = display != nullptr && *display != '\0';
  const bool has_wayland = wayland != nullptr && *wayland != '\0';
  std::string why;
  // Never the machine's console or framebuffer (KMSDRM and the like): a
  // program run over SSH must not take over the screen of the machine.
  if (!has_x11 && !has_wayland) return no_window("no display (DISPLAY and WAYLAND_DISPLAY are unset)");
  for (const char* driver : {"x11", "wayland"}) {
    const std::string name = driver;
    if (name == "x11" && !has_x11) continue;
    if (name == "wayland" && !has_wayland) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return video_started();
    why += (why.empty() ? "" : "; ") + driver_failure(name);
  }
  return refuse(why);
}

// The window at its default size and place (geometry.h): inside the
// desktop's usable area with its decorations. Their size is known only once
// the window manager has framed the window, so it opens hidden where it
// would go without any, and once shown is fitted again with those it got.
SDL_Window* open_fitted_window() {
  SDL_Rect u{0, 0, 640, 480};
  if (SDL_GetDisplayUsableBounds(0, &u) != 0) SDL_GetDisplayBounds(0, &u);
  const picture_rect usable{u.x, u.y, u.w, u.h};
  picture_rect r = place_window(usable, {0, 0, 0, 0});
  SDL_Window* w = SDL_CreateWindow(window_title, r.x, r.y, r.w, r.h,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (w == nullptr) return nullptr;
  SDL_SetWindowMinimumSize(w, std::min(320, r.w), std::min(240, r.h));
  SDL_ShowWindow(w);
  SDL_PumpEvents();
  window_frame f{0, 0, 0, 0};
  if (SDL_GetWindowBordersSize(w, &f.top, &f.left, &f.bottom, &f.right) != 0) return w;
  if (f.top == 0 && f.left == 0 && f.bottom == 0 && f.right == 0) return w;
  r = place_window(usable, f);
  SDL_SetWindowMinimumSize(w, std::min(320, r.w), std::min(240, r.h));
  SDL_SetWindowSize(w, r.w, r.h);
  SDL_SetWindowPosition(w, r.x, r.y);
  return w;
}

bool open_window() {
  if (!start_video()) return false;
  // Boundaries are slept to with an absolute deadline; the kernel's default
  // 50 us of timer slack would make every wake-up that much late.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  window = open_fitted_window();
  if (window == nullptr) return no_window(SDL_GetError());
  SDL_StopTextInput();  // keys are read as key presses; no input method
  repaint = true;
  int ww = 0;
  int wh = 0;
  int pw = 0;
  int ph = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  SDL_GetWindowSizeInPixels(window, &pw, &ph);
  if (pw == ww && ph == wh) {
    // The window surface has every pixel. Under X11 it is shared memory,
    // with no GL context made to decide so.
    x11 = x11_present_open(window);
    if (x11) return true;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window) == nullptr) return no_window(SDL_GetError());
    return true;
  }
  // Pacing comes from the emulated clock, never from vsync.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) return no_window(SDL_GetError());
  return true;
}

// The pixels to scale into, w x h with a pitch in pixels; false when there
// are none to be had this time.
bool frame_pixels(const uint8_t* levels, uint32_t*& pixels, int& pitch, int& w, int& h, uint32_t* colours) {
  if (renderer != nullptr) {
    SDL_GetRendererOutputSize(renderer, &w, &h);
    int tw = 0;
    int th = 0;
    if (screen != nullptr) SDL_QueryTexture(screen, nullptr, nullptr, &tw, &th);
    if (screen == nullptr || tw != w || th != h) {
      if (screen != nullptr) SDL_DestroyTexture(screen);
      screen = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (screen == nullptr) return false;
    }
    // A locked texture's old contents are not kept: always written whole.
    repaint = true;
    void* p = nullptr;
    int bytes = 0;
    if (SDL_LockTexture(screen, nullptr, &p, &bytes) != 0) return false;
    pixels = static_cast<uint32_t*>(p);
    pitch = bytes / 4;
    palette_colours(levels, 16, 8, 0, colours);
    return true;
  }
  if (x11) {
    SDL_GetWindowSizeInPixels(window, &w, &h);
    int r_shift = 0;
    int g_shift = 0;
    int b_shift = 0;
    bool fresh = false;
    pixels = x11_present_pixels(w, h, pitch, r_shift, g_shift, b_shift, image, fresh);
    if (pixels != nullptr) {
      if (fresh) image_holds[0] = image_holds[1] = -1;
      palette_colours(levels, r_shift, g_shift, b_shift, colours);
      return true;
    }
    image = 0;
    image_holds[0] = -1;
    x11 = false;  // no shared memory after all: the window surface from now on
    repaint = true;
  }
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (s == nullptr) return false;
  if (s != surface_seen || s->w != plan.dst_w || s->h != plan.dst_h) repaint = true;
  surface_seen = s;
  w = s->w;
  h = s->h;
  SDL_Surface* target = s;
  if (s->format->BytesPerPixel != 4) {
    if (staging == nullptr || staging->w != w || staging->h != h) {
      if (staging != nullptr) SDL_FreeSurface(staging);
      staging = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
      if (staging == nullptr) return false;
      repaint = true;
    }
    target = staging;
  }
  pixels = static_cast<uint32_t*>(target->pixels);
  pitch = target->pitch / 4;
  palette_colours(levels, target->format->Rshift, target->format->Gshift, target->format->Bshift, colours);
  return true;
}

// Scales the picture into the window's pixels and finds what is to be shown
// for flush: only what looks different from the picture shown is written and
// shown, unless the window needs a repaint. False when the picture is the
// one shown already.
bool prepare(const uint8_t* frame, const uint8_t* levels) {
  uint32_t* pixels = nullptr;
  int pitch = 0;
  int w = 0;
  int h = 0;
  uint32_t colours[256];
  if (!frame_pixels(levels, pixels, pitch, w, h, colours)) return false;
  if (w != plan.dst_w || h != plan.dst_h) {
    make_scale_plan(plan, w, h);
    repaint = true;
  }
  picture_changes changes;
  changed_pixels(shown_video, shown_colours, frame, colours, changes);
  changed_tiles(plan, changes, tiles);
  const bool changed = repaint || !tiles.empty();
  // In a small window the whole of it may cost the display less.
  int64_t cost = 0;
  for (const picture_rect& r : tiles) cost += static_cast<int64_t>(r.w) * r.h + SHOW_RECT_COST_PIXELS;
  const bool whole = repaint || present_whole || cost >= static_cast<int64_t>(w) * h + SHOW_RECT_COST_PIXELS;
  if (changed || whole) {
    // What the image must be written in to hold the new picture: since the
    // picture on view, or since the one before it; anything older, whole.
    const int64_t holds = image_holds[image];
    const uint32_t* blocks = nullptr;
    uint32_t both[PICTURE_H];
    if (!whole && holds == shown_count) {
      blocks = changes.blocks;
    } else if (!whole && holds >= 0 && holds == shown_count - 1) {
      for (int y = 0; y < PICTURE_H; ++y) both[y] = changes.blocks[y] | last_blocks[y];
      blocks = both;
    }
    scale_picture(plan, frame, colours, blocks, pixels, pitch, written);
    std::memcpy(last_blocks, changes.blocks, sizeof last_blocks);
    image_holds[image] = ++shown_count;
  }
  repaint = false;
  show_whole = show_whole || whole;
  std::memcpy(shown_video, frame, sizeof shown_video);
  std::memcpy(shown_colours, colours, sizeof colours);
  if (renderer != nullptr) {
    SDL_UnlockTexture(screen);
    texture_ready = true;
  } else if (!x11) {
    if (whole) {
      pending.clear();  // the whole window follows
      tiles.assign(1, picture_rect{0, 0, w, h});
    }
    SDL_Surface* s = SDL_GetWindowSurface(window);
    for (const picture_rect& r : tiles) {
      SDL_Rect from{r.x, r.y, r.w, r.h};
      if (staging != nullptr) {
        SDL_Rect to = from;
        SDL_BlitSurface(staging, &from, s, &to);
      }
      pending.push_back(from);
    }
  }
  return changed;
}

// Shows what prepare left.
void flush() {
  if (renderer != nullptr) {
    if (texture_ready && screen != nullptr) {
      SDL_RenderCopy(renderer, screen, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
    texture_ready = false;
    return;
  }
  if (x11) {
    x11_present_show(tiles, show_whole);
    show_whole = false;
    return;
  }
  show_whole = false;
  if (pending.empty()) return;  // the same picture as shown
  SDL_UpdateWindowSurfaceRects(window, pending.data(), static_cast<int>(pending.size()));
  pending.clear();
}

void handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
      repaint = true;  // exposed, resized, shown: what it showed may be gone
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The texture's contents are gone; the next refresh makes it again.
      if (screen != nullptr) SDL_DestroyTexture(screen);
      screen = nullptr;
      repaint = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = e.key.keysym;
      if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0) {
        // Alt+Enter belongs to the display, never to the intro.
        if (e.key.repeat == 0 && window != nullptr) {
          const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
          SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        break;
      }
      uint8_t bytes[2];
      const int n = key_bytes(key, bytes);
      for (int i = 0; i < n; ++i) keys.push_back(bytes[i]);
      break;
    }
    default:
      break;
  }
}

void pump() {
  if (window == nullptr) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
}

}  // namespace

bool window_open() {
  if (!open_window()) return false;
  refresh_log_start();
  present_whole = std::getenv("MEMBERLIST_PRESENT_WHOLE") != nullptr;
  clock_start_ns = now_ns();
  return true;
}

void window_present(const uint8_t* frame, const uint8_t* levels, uint64_t boundary) {
  if (window == nullptr) return;
  const uint64_t woke = now_ns() - clock_start_ns;
  const bool changed = prepare(frame, levels);
  flush();
  refresh_log_boundary(boundary, refresh_boundary_ns(boundary), woke, now_ns() - clock_start_ns);
  if (changed) refresh_log_frame(woke);
}

bool window_key_waiting() {
  pump();
  return !keys.empty() || closed;
}

uint8_t window_read_key() {
  while (keys.empty() && !closed && window != nullptr) {
    SDL_Event e;
    if (SDL_WaitEvent(&e)) handle(e);
  }
  if (keys.empty()) return 0;
  const uint8_t c = keys.front();
  keys.pop_front();
  return c;
}

uint64_t window_now_ns() { return now_ns() - clock_start_ns; }

// Sleeps until t nanoseconds after the clock's start, taking events meanwhile.
void window_sleep_until(uint64_t t) {
  const uint64_t target = clock_start_ns + t;
  for (;;) {
    const uint64_t now = now_ns();
    if (now >= target) break;
    const uint64_t left = target - now;
    SDL_Event e;
    if (window != nullptr && left > 2000000) {
      if (SDL_WaitEventTimeout(&e, static_cast<int>((left - 1000000) / 1000000))) handle(e);
    } else {
      timespec ts{static_cast<time_t>(target / 1000000000ull), static_cast<long>(target % 1000000000ull)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    }
  }
  pump();
}

void window_close() {
  if (window != nullptr) close_window();
}
