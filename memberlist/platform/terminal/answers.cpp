// The answers a terminal gives, told apart from the keys typed meanwhile.
#include "answers.h"

#include <cstring>

namespace {

constexpr uint8_t ESC = 0x1B;
// A control sequence longer than this is no answer of ours: its bytes are keys.
constexpr size_t MAX_SEQUENCE = 64;
constexpr size_t MAX_STRING = 4096;

term_answer make(term_input kind, size_t length) {
  term_answer a;
  a.kind = kind;
  a.length = length;
  return a;
}

// Reads ';'-separated decimal parameters from p..end into a.
void read_params(const uint8_t* p, const uint8_t* end, term_answer& a) {
  a.count = 0;
  if (p == end) return;
  long v = 0;
  for (;; ++p) {
    if (p == end || *p == ';') {
      if (a.count < TERM_MAX_PARAMS) a.params[a.count++] = static_cast<int>(v);
      v = 0;
      if (p == end) return;
    } else if (*p >= '0' && *p <= '9') {
      if (v < 100000000) v = v * 10 + (*p - '0');
    }
  }
}

term_answer control_sequence(const uint8_t* p, size_t n, bool cursor_awaited) {
  // ESC [ params intermediates final
  size_t i = 2;
  while (i < n && p[i] >= 0x30 && p[i] <= 0x3F) ++i;
  const size_t params_end = i;
  while (i < n && p[i] >= 0x20 && p[i] <= 0x2F) ++i;
  if (i >= n) return make(n > MAX_SEQUENCE ? term_input::key : term_input::incomplete, n > MAX_SEQUENCE ? 1 : 0);
  if (p[i] < 0x40 || p[i] > 0x7E) return make(term_input::key, 1);
  const uint8_t final = p[i];
  const size_t length = i + 1;
  const bool private_marker = params_end > 2 && p[2] == '?';
  const bool plain = params_end == 2 || (p[2] >= '0' && p[2] <= ';');
  const bool no_intermediate = params_end == i;
  term_answer a = make(term_input::key, length);
  if (!no_intermediate) return a;
  read_params(p + 2 + (private_marker ? 1 : 0), p + params_end, a);
  if (final == 'c' && private_marker) {
    a.kind = term_input::device_attributes;
  } else if (final == 't' && plain && a.count == 3 && a.params[0] == 6) {
    a.kind = term_input::cell_size;
  } else if (final == 't' && plain && a.count == 3 && a.params[0] == 4) {
    a.kind = term_input::text_area_size;
  } else if (final == 'n' && plain && a.count == 1 && (a.params[0] == 0 || a.params[0] == 3)) {
    a.kind = term_input::status_report;
  } else if (final == 'S' && private_marker && a.count >= 2) {
    a.kind = term_input::graphics_attributes;
  } else if (final == 'R' && plain && a.count == 2 && cursor_awaited) {
    a.kind = term_input::cursor_position;
  }
  return a;
}

// A control string (DCS, OSC, APC) from its introducer to ST or BEL; returns
// the offset of the terminator and its length, or 0 when not complete yet.
size_t string_end(const uint8_t* p, size_t n, size_t& body_end) {
  for (size_t i = 2; i < n; ++i) {
    if (p[i] == 0x07) {
      body_end = i;
      return i + 1;
    }
    if (p[i] == ESC) {
      if (i + 1 >= n) return 0;
      body_end = i;
      return p[i + 1] == '\\' ? i + 2 : i + 1;  // an ESC that starts something else ends it too
    }
  }
  return 0;
}

term_answer kitty_answer(const uint8_t* p, size_t body_end, size_t length) {
  // G keys ; message
  term_answer a = make(term_input::kitty_graphics, length);
  size_t i = 3;
  while (i < body_end && p[i] != ';') {
    if (p[i] == 'i' && i + 1 < body_end && p[i + 1] == '=') {
      int v = 0;
      for (i += 2; i < body_end && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
      a.id = v;
      continue;
    }
    ++i;
  }
  if (i < body_end) ++i;
  a.ok = body_end - i == 2 && p[i] == 'O' && p[i + 1] == 'K';
  return a;
}

term_answer palette_answer(const uint8_t* p, size_t body_end, size_t length) {
  // ] 4 ; index ; colour
  term_answer a = make(term_input::palette_colour, length);
  size_t i = 4;
  int index = 0;
  while (i < body_end && p[i] >= '0' && p[i] <= '9') index = index * 10 + (p[i++] - '0');
  a.params[0] = index;
  a.ok = i < body_end && p[i] == ';' && i + 1 < body_end && p[i + 1] != '?';
  // Where the colour is in the answer, to give it back as it came.
  a.params[1] = static_cast<int>(i + 1);
  a.params[2] = a.ok ? static_cast<int>(body_end - i - 1) : 0;
  a.count = 3;
  return a;
}

}  // namespace

term_answer parse_term_input(const uint8_t* p, size_t n, bool cursor_awaited) {
  if (n == 0) return make(term_input::incomplete, 0);
  if (p[0] != ESC) return make(term_input::key, 1);
  if (n == 1) return make(term_input::incomplete, 0);
  switch (p[1]) {
    case '[':
      return control_sequence(p, n, cursor_awaited);
    case 'O':  // SS3: a function or cursor key
      if (n < 3) return make(term_input::incomplete, 0);
      return make(term_input::key, 3);
    case 'P':
    case ']':
    case '_': {
      size_t body_end = 0;
      const size_t length = string_end(p, n, body_end);
      if (length == 0) {
        if (n > MAX_STRING) return make(term_input::key, 1);
        return make(term_input::incomplete, 0);
      }
      if (p[1] == '_' && body_end > 2 && p[2] == 'G') return kitty_answer(p, body_end, length);
      if (p[1] == ']' && body_end > 3 && p[2] == '4' && p[3] == ';') return palette_answer(p, body_end, length);
      return make(term_input::other_answer, length);
    }
    default:  // Alt and a key, or ESC typed twice
      return make(term_input::key, p[1] == ESC ? 1 : 2);
  }
}

bool attributes_have_sixel(const term_answer& a) {
  if (a.kind != term_input::device_attributes) return false;
  // The first parameter is the terminal's class; the features follow it.
  for (int i = 1; i < a.count; ++i) {
    if (a.params[i] == 4) return true;
  }
  return false;
}
