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

Display* display = nullptr;
Window target = 0;
Visual* visual = nullptr;
GC gc = nullptr;
XImage* image = nullptr;
XShmSegmentInfo segment{};
bool attached = false;
bool failed = false;     // shared memory was refused: never tried again
bool refused = false;    // the server refused the attach just made
std::vector<XRectangle> clip;

int note_refusal(Display*, XErrorEvent*) {
  refused = true;
  return 0;
}

void release_image() {
  if (attached) {
    XShmDetach(display, &segment);
    XSync(display, False);
    attached = false;
  }
  if (image != nullptr) {
    image->data = nullptr;  // the segment's, not Xlib's to free
    XDestroyImage(image);
    image = nullptr;
  }
  if (segment.shmaddr != nullptr && segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
  segment = XShmSegmentInfo{};
}

// A channel of 8 bits at a byte boundary: its shift; -1 otherwise.
int channel_shift(unsigned long mask) {
  if (mask == 0) return -1;
  const int shift = std::countr_zero(mask);
  return shift % 8 == 0 && (mask >> shift) == 0xFF ? shift : -1;
}

bool make_image(int w, int h) {
  image = XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &segment, static_cast<unsigned>(w),
                          static_cast<unsigned>(h));
  if (image == nullptr || image->bits_per_pixel != 32) return false;
  const auto bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h);
  segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment.shmid < 0) return false;
  segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  // Marked for removal now: it goes once both sides have let go, however we end.
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (segment.shmaddr == reinterpret_cast<char*>(-1)) return false;
  image->data = segment.shmaddr;
  segment.readOnly = False;
  // A server on another machine refuses the attach; that is no lost window.
  XSync(display, False);
  refused = false;
  const auto before = XSetErrorHandler(note_refusal);
  XShmAttach(display, &segment);
  XSync(display, False);
  XSetErrorHandler(before);
  attached = !refused;
  return attached;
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
  gc = XCreateGC(display, target, 0, nullptr);
  XSetGraphicsExposures(display, gc, False);
  return true;
}

uint32_t* x11_present_pixels(int w, int h, int& pitch, int& r_shift, int& g_shift, int& b_shift) {
  if (display == nullptr || failed || w <= 0 || h <= 0) return nullptr;
  if (image == nullptr || image->width != w || image->height != h) {
    release_image();
    if (!make_image(w, h)) {
      release_image();
      failed = true;
      return nullptr;
    }
  }
  pitch = image->bytes_per_line / 4;
  r_shift = channel_shift(visual->red_mask);
  g_shift = channel_shift(visual->green_mask);
  b_shift = channel_shift(visual->blue_mask);
  return reinterpret_cast<uint32_t*>(image->data);
}

void x11_present_show(const std::vector<picture_rect>& rects, bool whole) {
  if (image == nullptr) return;
  int x0 = 0;
  int y0 = 0;
  int x1 = image->width;
  int y1 = image->height;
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
  XShmPutImage(display, target, gc, image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
               static_cast<unsigned>(y1 - y0), False);
  XSync(display, False);
}

void x11_present_close() {
  if (display == nullptr) return;
  release_image();
  XFreeGC(display, gc);
  gc = nullptr;
  display = nullptr;
  failed = false;
}
