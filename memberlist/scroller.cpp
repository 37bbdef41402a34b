// Text scroller: renders one pixel row of the member list per frame into a
// ring of 200 rows and shows the ring cut at view_row, so rendered text is
// never moved or rendered again.
#include <cstring>

#include "intro.h"

void scroller_start(scroller_state& s, uint16_t& scrolling, uint8_t* scroll_buffer) {
  std::memset(scroll_buffer, 0, FRAME_BYTES);
  scrolling = 1;
  s.line_index = 0;
  s.glyph_row = 0;
  s.view_row = 1;
  s.render_row = 0;
}

void scroller_step_text(scroller_state& s, const char* const* lines, const uint8_t* glyphs,
                        uint8_t* scroll_buffer, uint8_t* frame_buffer) {
  const auto* line = reinterpret_cast<const uint8_t*>(lines[s.line_index]);
  const size_t n = std::strlen(lines[s.line_index]);
  uint8_t* row = scroll_buffer + s.render_row * SCREEN_W;
  std::memset(row, 0, SCREEN_W);

  int x = 0;
  for (size_t i = 0; i < n; ++i, x += 8) {
    uint8_t ch = line[i];
    if (ch == '~') {
      const uint8_t d = line[i + 1];
      s.text_colour = static_cast<uint8_t>((d - 0x30) * 16 + 16);
      i += 2;
      ch = line[i];  // drawn whatever it is: a second code, or the terminator
    }
    // A well-formed line draws at most 40 characters; a longer one is cut at
    // the row's end rather than spilling into the next row.
    if (x >= SCREEN_W) continue;
    const uint8_t bits = glyphs[16 * ch + s.glyph_row];
    const auto colour = static_cast<uint8_t>(s.text_colour + s.glyph_row);
    for (int p = 0; p < 8; ++p) {
      if (bits & (0x80 >> p)) row[x + p] = colour;
    }
  }

  // Screen row y shows ring row (y + view_row) mod 200: two block copies.
  const size_t upper = static_cast<size_t>(SCREEN_H - s.view_row) * SCREEN_W;
  std::memcpy(frame_buffer, scroll_buffer + s.view_row * SCREEN_W, upper);
  std::memcpy(frame_buffer + upper, scroll_buffer, static_cast<size_t>(s.view_row) * SCREEN_W);

  s.view_row = static_cast<uint16_t>(s.view_row + 1 == SCREEN_H ? 0 : s.view_row + 1);
  s.render_row = static_cast<uint16_t>(s.render_row + 1 == SCREEN_H ? 0 : s.render_row + 1);
  s.glyph_row = static_cast<uint16_t>(s.glyph_row + 1);
  if (s.glyph_row == 14) {
    s.glyph_row = 0;
    s.line_index = static_cast<uint16_t>(s.line_index + 1);
  }
  // Past the last (empty) line the scroller stays on it.
  if (s.line_index > s.last_line) s.line_index = static_cast<uint16_t>(s.line_index - 1);
}

void scroller_step(scroller_state& s, uint8_t* scroll_buffer, uint8_t* frame_buffer) {
  scroller_step_text(s, member_list, font, scroll_buffer, frame_buffer);
}
