// The driver: start-up, the frame loop with its fixed order of steps, and
// the 1150-frame timeline that repeats until a key is pressed.
#include <cstring>

#include "intro.h"
#include "vga.h"

namespace {

void* alloc_or_exit(uint16_t size) {
  void* block = heap_alloc(size);
  if (block == nullptr) {
    set_video_mode(0x03);
    exit_program(1);
  }
  return block;
}

}  // namespace

int intro_main() {
  uint32_t frame_count = 0;
  uint16_t cycling = 0;
  uint16_t zoom = 0;
  uint16_t zoom_direction = 0;
  uint16_t zoom_limit = 0;
  uint16_t band = 0;
  uint16_t scrolling = 0;
  scroller_state scroller{};
  scroller.last_line = 48;
  star stars[STAR_COUNT];

  set_video_mode(0x13);
  // Video memory is reached only through show_frame, one block per frame.
  auto* frame_buffer = static_cast<uint8_t*>(alloc_or_exit(FRAME_BYTES));
  auto* scroll_buffer = static_cast<uint8_t*>(alloc_or_exit(FRAME_BYTES));
  set_palette(0, 255, palette);
  stars_init(stars);

  while (!key_waiting()) {
    std::memset(frame_buffer, 0, FRAME_BYTES);
    ++frame_count;

    // The timeline: at most one row matches the new count.
    switch (frame_count) {
      case 36:  // the logo zooms in from its smallest band
        cycling = 0;
        zoom = 1;
        zoom_direction = 0;
        zoom_limit = band_table[0];
        band = zoom_limit;
        break;
      case 46:  // colour cycling starts in this frame
        cycling = 1;
        break;
      case 270:  // cycling stops; the palette stays as rotated
        cycling = 0;
        break;
      case 280:  // the logo zooms out from its largest band
        zoom = 1;
        zoom_direction = 1;
        zoom_limit = band_table[0];
        band = 1;
        break;
      case 300:  // the member list starts from its first line
        cycling = 0;
        scroller_start(scroller, scrolling, scroll_buffer);
        break;
      case SEQUENCE_FRAMES:  // the text goes and the sequence starts again
        scrolling = 0;
        frame_count = 0;
        break;
      default:
        break;
    }

    if (scrolling != 0) scroller_step(scroller, scroll_buffer, frame_buffer);
    if (zoom != 0) logo_step(zoom, zoom_direction, zoom_limit, band, frame_buffer);
    const bool waited = cycling != 0;
    if (cycling != 0) {
      rotate_palette(128, 254, palette);
      set_palette(128, 254, palette);
    }
    stars_step(stars, frame_buffer);
    // Every frame lasts one refresh: frames that did not wait inside
    // set_palette wait here, the same way, before they are shown.
    if (!waited) wait_for_retrace();
    show_frame(frame_buffer);
  }

  read_key();  // the key that ended the loop, discarded
  set_video_mode(0x03);
  return 0;
}
