/*
 * Routes each call on a term_encoding to the encoder it was begun with, through a constant table
 * of function pointers per encoder family. encoder_begin has to come first, since it records the
 * encoder by which the later calls find their table. After that a picture is either drawn in one
 * step by encoder_picture, or made by encoder_make and then confirmed by encoder_shown.
 */
#include "dispatch.h"

#include <cstdlib>

namespace {

struct procedures {
  void (*begin)(term_encoding& e, const term_layout& layout);
  bool (*picture)(term_encoding& e, const uint8_t* frame, const uint8_t* levels, std::string& out);
  // Null where the encoder does not make a picture apart from taking it as shown.
  void (*make)(term_encoding& e, const uint8_t* frame, const uint8_t* levels, std::string& out);
  // Null exactly where make is null: encoder_threadable tests make alone and answers for both.
  void (*shown)(term_encoding& e, const uint8_t* frame, const uint8_t* levels);
};

// Four encoders share this table, so begin also passes l.encoder for the cell state to tell them
// apart.
constexpr procedures CELLS = {
    [](term_encoding& e, const term_layout& l) { cells_begin(e.cells, l, l.encoder); },
    [](term_encoding& e, const uint8_t* frame, const uint8_t* levels, std::string& out) {
      cells_encode(e.cells, frame, levels, out);
      return true;
    },
    nullptr, nullptr};

constexpr procedures SIXEL = {
    [](term_encoding& e, const term_layout& l) { sixel_begin(e.sixel, l); },
    [](term_encoding& e, const uint8_t* frame, const uint8_t* levels, std::string& out) {
      sixel_picture(e.sixel, frame, levels, out);
      return true;
    },
    [](term_encoding& e, const uint8_t* frame, const uint8_t* levels, std::string& out) {
      sixel_encode(e.sixel, frame, levels, out);
    },
    [](term_encoding& e, const uint8_t* frame, const uint8_t* levels) { sixel_shown(e.sixel, frame, levels); }};

constexpr procedures KITTY = {
    [](term_encoding& e, const term_layout& l) { kitty_begin(e.kitty, l); },
    [](term_encoding& e, const uint8_t* frame, const uint8_t* levels, std::string& out) {
      // The one picture procedure whose result can be false; the other two return true regardless.
      return kitty_picture(e.kitty, frame, levels, out);
    },
    nullptr, nullptr};

const procedures& of(term_encoder encoder) {
  switch (encoder) {
    case term_encoder::cells:
    case term_encoder::cells_rgb:
    case term_encoder::cells_256:
    case term_encoder::cells_16:
      return CELLS;
    case term_encoder::sixel:
      return SIXEL;
    case term_encoder::kitty:
      return KITTY;
  }
  std::abort();  // no encoder of that number: never drawn as another
}

}  // namespace

void encoder_begin(term_encoding& e, const term_layout& layout) {
  e.encoder = layout.encoder;
  of(e.encoder).begin(e, layout);
}

bool encoder_picture(term_encoding& e, const uint8_t* frame, const uint8_t* levels, std::string& out) {
  return of(e.encoder).picture(e, frame, levels, out);
}

bool encoder_threadable(term_encoder encoder) { return of(encoder).make != nullptr; }

// Call this and encoder_shown only where encoder_threadable is true: for cells and kitty the
// pointer is null and is not checked.
void encoder_make(term_encoding& e, const uint8_t* frame, const uint8_t* levels, std::string& out) {
  of(e.encoder).make(e, frame, levels, out);
}

void encoder_shown(term_encoding& e, const uint8_t* frame, const uint8_t* levels) {
  of(e.encoder).shown(e, frame, levels);
}
