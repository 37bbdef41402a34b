// The member-list intro: state owned by the driver and the steps it calls
// each frame. Every image is a 320x200 frame of palette indices, row by row.
#pragma once
#include <cstdint>

inline constexpr int SCREEN_W = 320;
inline constexpr int SCREEN_H = 200;
inline constexpr int FRAME_BYTES = SCREEN_W * SCREEN_H;  // 64,000
inline constexpr int STAR_COUNT = 75;
inline constexpr int MEMBER_LINES = 49;
inline constexpr int SEQUENCE_FRAMES = 1150;

struct star {
  int16_t x;
  int16_t y;
  uint8_t colour;
  int16_t dx;
  int16_t dy;
};

// Built-in assets.
extern uint8_t palette[768];                     // rotated in place while cycling
extern const uint8_t font[4080];                 // 255 glyphs of 16 rows, bit 7 leftmost
extern const uint8_t logo_picture[FRAME_BYTES];  // six bands of the logo
extern const uint16_t band_table[13];            // band count, then first row and height per band
extern const char* const member_list[MEMBER_LINES];

// Palette (the DAC upload waits for the start of a vertical retrace).
// Lets a retrace already under way pass, then returns at the start of the next.
void wait_for_retrace();
void set_palette(uint16_t first, uint16_t last, const uint8_t* pal);
void rotate_palette(uint16_t first, uint16_t last, uint8_t* pal);

// Starfield. The generator state starts at 1 and is never reset.
extern uint32_t random_state;
uint16_t next_random();
uint8_t random_colour();  // 22 to 29
int16_t random_speed();   // -5 to 5
void stars_init(star* stars);
void stars_step(star* stars, uint8_t* frame_buffer);

// Logo zoom.
void logo_step(uint16_t& zoom, uint16_t zoom_direction, uint16_t zoom_limit, uint16_t& band,
               uint8_t* frame_buffer);

// Text scroller.
struct scroller_state {
  uint16_t line_index;
  uint16_t glyph_row;
  uint16_t render_row;
  uint16_t view_row;
  uint16_t last_line;
  uint8_t text_colour;
};
void scroller_start(scroller_state& s, uint16_t& scrolling, uint8_t* scroll_buffer);
void scroller_step(scroller_state& s, uint8_t* scroll_buffer, uint8_t* frame_buffer);
// scroller_step over any lines (last_line + 1 of them) and any 4080-byte font.
void scroller_step_text(scroller_state& s, const char* const* lines, const uint8_t* glyphs,
                        uint8_t* scroll_buffer, uint8_t* frame_buffer);

// The driver: start-up, the frame loop and the timeline. Returns the exit status.
int intro_main();
