// Shared by the pty fault tests: appgen (or its launcher) on a pty, the
// screens it should show with the text typed into them, and the keys that
// take each form through with the fewest answers.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "cp437.h"
#include "pty_harness.h"
#include "screens.h"

// Text that stands on the screen over the image (typed, echoed, reported).
struct OVER {
  int column, row;
  std::string text;
};

// The terminal shows image, except where over says otherwise.
inline bool SHOWS(const TERMVIEW& view, const unsigned char* image, const std::vector<OVER>& over = {}) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      bool covered = false;
      for (const OVER& o : over) covered = covered || (row == o.row && column >= o.column && column < o.column + static_cast<int>(o.text.size()));
      if (covered) continue;
      const char32_t shown = VIEW_CELL(view, column, row).character;
      if ((shown == 0 ? U' ' : shown) != CP437_UNICODE[image[((row - 1) * 80 + column - 1) * 2]]) return false;
    }
  for (const OVER& o : over)
    if (VIEW_TEXT(view, o.column, o.row, static_cast<int>(o.text.size())) != o.text) return false;
  return true;
}

inline bool CURSOR_AT(const TERMVIEW& view, int column, int row) {
  int c = 0, r = 0;
  VIEW_CURSOR(view, c, r);
  return c == column && r == row;
}

// The keys that take a form through with the least each field takes: for
// the artist, the Enter that ends the voice number and every field after it;
// for the courier, all of its fields.
inline const std::string ARTIST_AFTER_VOICE = "\r" "\r\r\r" "0\r0\r" "n\rn\rn\r" + std::string(10, '\r');
inline const std::string COURIER_ALL = "\r\r\r\r\r\r\r0\r0\r" + std::string(24, '\r');

// The selection and the form's image for each kind.
struct FORM_KIND {
  const char* choice;
  const unsigned char* image;
  const char* file;
};
inline const FORM_KIND FORM_KINDS[] = {
    {"1", ARTSCREEN, "artist.app"}, {"2", COURSCREEN, "courier.app"}, {"3", DISTSCREEN, "distsite.app"}};

// No core file may land in the working directory when a signal ends a run.
inline void NO_CORE_FILES() {
  struct rlimit limit {};
  getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &limit);
}
