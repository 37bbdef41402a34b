// Starfield: 75 single-pixel stars flying out from the centre, behind
// everything else. The only user of random numbers in the intro.
#include <cstdlib>

#include "intro.h"

uint32_t random_state = 1;

uint16_t next_random() {
  random_state = random_state * 22695477u + 1u;
  return static_cast<uint16_t>((random_state >> 16) & 0x7FFFu);
}

uint8_t random_colour() {
  const uint32_t r = next_random();
  return static_cast<uint8_t>(22 + (r * 8) / 32768);
}

int16_t random_speed() {
  const int32_t r = next_random();  // r * 11 needs more than 16 bits
  return static_cast<int16_t>((r * 11) / 32768 - 5);
}

void stars_init(star* stars) {
  for (int i = 0; i < STAR_COUNT; ++i) {
    star& s = stars[i];
    s.colour = random_colour();
    s.dx = random_speed();
    s.dy = random_speed();
    // The starting speeds are kept as drawn, slow and even still ones too.
    s.x = static_cast<int16_t>(160 + 3 * s.dx);
    s.y = static_cast<int16_t>(100 + 3 * s.dy);
  }
}

void stars_step(star* stars, uint8_t* frame_buffer) {
  for (int i = 0; i < STAR_COUNT; ++i) {
    star& s = stars[i];
    s.x = static_cast<int16_t>(s.x + s.dx);
    s.y = static_cast<int16_t>(s.y + s.dy);
    if (s.x > SCREEN_W - 1 || s.x < 0 || s.y > SCREEN_H - 1 || s.y < 0) {
      // A new star must be fast on at least one axis, so draw again until it is.
      do {
        s.dy = random_speed();
        s.dx = random_speed();
      } while (std::abs(s.dy) < 3 && std::abs(s.dx) < 3);
      s.x = static_cast<int16_t>(160 + 3 * s.dx);
      s.y = static_cast<int16_t>(100 + 3 * s.dy);
    }
    uint8_t& pixel = frame_buffer[s.y * SCREEN_W + s.x];
    if (pixel == 0) pixel = s.colour;  // logo and text stay in front
  }
}
