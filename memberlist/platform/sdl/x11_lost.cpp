#include "x11_lost.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string display_name;

// Xlib ends the program if this returns; nothing of SDL's can be trusted now.
int connection_lost(Display*) {
  std::fprintf(stderr, "memberlist: lost the display %s\n", display_name.c_str());
  std::_Exit(1);
}

int request_failed(Display* d, XErrorEvent* e) {
  char text[128] = "";
  XGetErrorText(d, e->error_code, text, sizeof text);
  std::fprintf(stderr, "memberlist: the display %s refused a request (%s): the window is lost\n",
               display_name.c_str(), text);
  std::_Exit(1);
}

}  // namespace

void x11_watch(const char* display) {
  display_name = display != nullptr ? display : "";
  XSetIOErrorHandler(connection_lost);
  XSetErrorHandler(request_failed);
}
