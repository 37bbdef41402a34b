// The terminal's encoders and the cells' shapes, one row each: what
// --terminal= calls them, what an encoder needs of the terminal, how its
// picture is laid out. The option parser, the usage text, the device's
// choice and refresh log, the layout and the bench all read these rows;
// each encoder's procedures are picked in dispatch.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

enum class term_encoder { cells, cells_rgb, cells_256, cells_16, sixel, kitty };

// How the picture is laid out: cells of block elements, an image in the
// terminal's own pixels, or the 320x200 image placed over cells for the
// terminal to scale.
enum class term_layout_kind : uint8_t { cells, pixels, scaled };

// What the terminal must have shown to be given an encoder of its own accord.
enum class term_need : uint8_t {
  kitty_graphics,   // answered the kitty graphics query
  sixel_256,        // sixel among its device attributes, and 256 colour registers if it says
  palette_entries,  // a terminal itself (no multiplexer) that answered the palette query: OSC 4
  colour_24,        // a terminal itself, neither a multiplexer nor the console
  colour_256,       // anything but the console
  colour_16,        // anything
};

struct term_encoder_row {
  term_encoder encoder;
  const char* name;  // as --terminal= takes it and the refresh log tells it
  const char* help;  // said beside the name in --help, "" for nothing
  term_layout_kind layout;
  term_need need;
  int preference;  // where the terminal's answers choose: the highest whose need is met
};

// In the order --help lists them, which is the enum's.
inline constexpr term_encoder_row TERM_ENCODERS[] = {
    {term_encoder::cells, "cells", "palette colours", term_layout_kind::cells, term_need::palette_entries, 3},
    {term_encoder::cells_rgb, "cells-rgb", "24-bit colour", term_layout_kind::cells, term_need::colour_24, 2},
    {term_encoder::cells_256, "cells-256", "", term_layout_kind::cells, term_need::colour_256, 1},
    {term_encoder::cells_16, "cells-16", "", term_layout_kind::cells, term_need::colour_16, 0},
    {term_encoder::sixel, "sixel", "", term_layout_kind::pixels, term_need::sixel_256, 4},
    {term_encoder::kitty, "kitty", "", term_layout_kind::scaled, term_need::kitty_graphics, 5},
};
inline constexpr int TERM_ENCODER_COUNT = static_cast<int>(std::size(TERM_ENCODERS));

constexpr bool term_encoder_rows_in_order() {
  for (int i = 0; i < TERM_ENCODER_COUNT; ++i) {
    if (static_cast<int>(TERM_ENCODERS[i].encoder) != i || *TERM_ENCODERS[i].name == '\0') return false;
  }
  return true;
}
static_assert(term_encoder_rows_in_order(), "one named row for each encoder, in the enum's order");

constexpr const term_encoder_row& term_encoder_of(term_encoder e) { return TERM_ENCODERS[static_cast<size_t>(e)]; }
constexpr const char* term_encoder_name(term_encoder e) { return term_encoder_of(e).name; }
constexpr bool term_draws_cells(term_encoder e) { return term_encoder_of(e).layout == term_layout_kind::cells; }

// How a cell's block elements split it: into two halves one above the
// other, four quadrants, or six sextants (two across, three down).
enum class term_shape { halves, quadrants, sextants };

struct term_shape_row {
  term_shape shape;
  const char* name;  // as --terminal= takes it
};

inline constexpr term_shape_row TERM_SHAPES[] = {
    {term_shape::halves, "halves"},
    {term_shape::quadrants, "quadrants"},
    {term_shape::sextants, "sextants"},
};
inline constexpr int TERM_SHAPE_COUNT = static_cast<int>(std::size(TERM_SHAPES));

constexpr bool term_shape_rows_in_order() {
  for (int i = 0; i < TERM_SHAPE_COUNT; ++i) {
    if (static_cast<int>(TERM_SHAPES[i].shape) != i) return false;
  }
  return true;
}
static_assert(term_shape_rows_in_order(), "one row for each shape, in the enum's order");

constexpr const char* term_shape_name(term_shape s) { return TERM_SHAPES[static_cast<size_t>(s)].name; }
constexpr int shape_across(term_shape s) { return s == term_shape::halves ? 1 : 2; }
constexpr int shape_down(term_shape s) { return s == term_shape::sextants ? 3 : 2; }

// The row of that name, or null.
constexpr const term_encoder_row* term_encoder_named(std::string_view name) {
  for (const term_encoder_row& r : TERM_ENCODERS) {
    if (name == r.name) return &r;
  }
  return nullptr;
}
constexpr const term_shape_row* term_shape_named(std::string_view name) {
  for (const term_shape_row& r : TERM_SHAPES) {
    if (name == r.name) return &r;
  }
  return nullptr;
}
