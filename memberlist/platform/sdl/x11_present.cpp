#include "x11_present.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>

namespace {

// One picture in shared memory, and the request that last showed it.
struct shared_image {
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool attached = false;
  unsigned long put = 0;  // the serial of its last put; 0: none outstanding
};

Display* display = nullptr;
Window target = 0;
Visual* visual = nullptr;
GC gc = nullptr;
shared_image images[2];
int back = 0;            // the image handed out to draw the next picture into
int front = -1;          // the image shown last; -1: none yet
bool failed = false;     // shared memory was refused: never tried again
bool refused = false;    // the server refused the attach just made
uint64_t waits = 0;
uint64_t others = 0;
std::vector<XRectangle> clip;

int note_refusal(Display*, XErrorEvent*) {
  refused = true;
  return 0;
}

void release_image(shared_image& s) {
  if (s.attached) {
    // Once the server has let go (and finished every put out of it).
    XShmDetach(display, &s.segment);
    XSync(display, False);
    s.attached = false;
  }
  if (s.image != nullptr) {
    s.image->data = nullptr;  // the segment's, not Xlib's to free
    XDestroyImage(s.image);
    s.image = nullptr;
  }
  if (s.segment.shmaddr != nullptr && s.segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(s.segment.shmaddr);
  s.segment = XShmSegmentInfo{};
  s.put = 0;
}

void release_images() {
  for (shared_image& s : images) release_image(s);
  back = 0;
  front = -1;
}

// A channel of 8 bits at a byte boundary: its shift; -1 otherwise.
int channel_shift(unsigned long mask) {
  if (mask == 0) return -1;
  const int shift = std::countr_zero(mask);
  return shift % 8 == 0 && (mask >> shift) == 0xFF ? shift : -1;
}

bool make_image(shared_image& s, int w, int h) {
  s.image = XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &s.segment, static_cast<unsigned>(w),
                            static_cast<unsigned>(h));
  if (s.image == nullptr || s.image->bits_per_pixel != 32) return false;
  const auto bytes = static_cast<size_t>(s.image->bytes_per_line) * static_cast<size_t>(h);
  s.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (s.segment.shmid < 0) return false;
  s.segment.shmaddr = static_cast<char*>(shmat(s.segment.shmid, nullptr, 0));
  // Marked for removal now: it goes once both sides have let go, however we end.
  shmctl(s.segment.shmid, IPC_RMID, nullptr);
  if (s.segment.shmaddr == reinterpret_cast<char*>(-1)) return false;
  s.image->data = s.segment.shmaddr;
  s.segment.readOnly = False;
  // A server on another machine refuses the attach; that is no lost window.
  XSync(display, False);
  refused = false;
  const auto before = XSetErrorHandler(note_refusal);
  XShmAttach(display, &s.segment);
  XSync(display, False);
  XSetErrorHandler(before);
  s.attached = !refused;
  return s.attached;
}

// Whether the server has handled request `serial` by what it has sent so
// far. Each event and reply carries the serial of the last request handled.
bool handled(unsigned long serial) { return LastKnownRequestProcessed(display) >= serial; }

// Whether the server has finished reading the image, by what it has sent
// so far: its completion event has most often arrived by the next refresh,
// and is read here without blocking (SDL takes it from the queue later and
// lets it go).
bool read_out(shared_image& s) {
  if (s.put != 0 && !handled(s.put)) XEventsQueued(display, QueuedAfterReading);
  if (s.put != 0 && handled(s.put)) s.put = 0;
  return s.put == 0;
}

// Returns once the server has finished reading the image: a round trip,
// only for a server still busy with it.
void wait_until_read(shared_image& s) {
  if (read_out(s)) return;
  XSync(display, False);
  ++waits;
  s.put = 0;
}

}  // namespace

bool x11_present_open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  Display* d = info.info.x11.display;
  if (XShmQueryExtension(d) != True) return false;
  XWindowAttributes a;
  if (XGetWindowAttributes(d, info.info.x11.window, &a) == 0) return false;
  // 24 bits of colour in 32-bit pixels, as the scaler writes them; a 32-bit
  // visual would take the zero top byte for transparency. SDL gives its
  // windows a DirectColor visual where there is one, with a colour map that
  // passes every level through as it is.
  const int kind = a.visual->c_class;
  if (a.depth != 24 || (kind != TrueColor && kind != DirectColor) || channel_shift(a.visual->red_mask) < 0 ||
      channel_shift(a.visual->green_mask) < 0 || channel_shift(a.visual->blue_mask) < 0) {
    return false;
  }
  display = d;
  target = info.info.x11.window;
  visual = a.visual;
  failed = false;
  waits = 0;
  others = 0;
  gc = XCreateGC(display, target, 0, nullptr);
  XSetGraphicsExposures(display, gc, False);
  return true;
}

uint32_t* x11_present_pixels(int w, int h, int& pitch, int& r_shift, int& g_shift, int& b_shift, int& image,
                             bool& fresh) {
  if (display == nullptr || failed || w <= 0 || h <= 0) return nullptr;
  fresh = false;
  if (images[0].image == nullptr || images[0].image->width != w || images[0].image->height != h) {
    release_images();
    if (!make_image(images[0], w, h) || !make_image(images[1], w, h)) {
      release_images();
      failed = true;
      return nullptr;
    }
    fresh = true;
  }
  // The image shown last holds the picture on view, so only what changed
  // since is drawn into it; the other one, two pictures back, only while the
  // server is still reading the first.
  if (front < 0) {
    back = 0;
  } else if (read_out(images[front])) {
    back = front;
  } else {
    back = 1 - front;
    ++others;
  }
  shared_image& s = images[back];
  wait_until_read(s);
  image = back;
  pitch = s.image->bytes_per_line / 4;
  r_shift = channel_shift(visual->red_mask);
  g_shift = channel_shift(visual->green_mask);
  b_shift = channel_shift(visual->blue_mask);
  return reinterpret_cast<uint32_t*>(s.image->data);
}

void x11_present_show(const std::vector<picture_rect>& rects, bool whole) {
  shared_image& s = images[back];
  if (s.image == nullptr) return;
  int x0 = 0;
  int y0 = 0;
  int x1 = s.image->width;
  int y1 = s.image->height;
  if (whole) {
    XSetClipMask(display, gc, None);
  } else {
    if (rects.empty()) return;
    clip.clear();
    x0 = x1;
    y0 = y1;
    x1 = 0;
    y1 = 0;
    for (const picture_rect& r : rects) {
      clip.push_back({static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.w),
                      static_cast<unsigned short>(r.h)});
      x0 = std::min(x0, r.x);
      y0 = std::min(y0, r.y);
      x1 = std::max(x1, r.x + r.w);
      y1 = std::max(y1, r.y + r.h);
    }
    XSetClipRectangles(display, gc, 0, 0, clip.data(), static_cast<int>(clip.size()), YXBanded);
  }
  s.put = NextRequest(display);
  XShmPutImage(display, target, gc, s.image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
               static_cast<unsigned>(y1 - y0), True);
  XFlush(display);
  front = back;
}

uint64_t x11_present_waits() { return waits; }
uint64_t x11_present_others() { return others; }

void x11_present_close() {
  if (display == nullptr) return;
  release_images();
  XFreeGC(display, gc);
  gc = nullptr;
  display = nullptr;
  failed = false;
}
