/*
 * Turns one SDL key press into bytes: nothing for a lone modifier, one for a character, otherwise
 * a two-byte code.
 */
#include "keys.h"

#include <cstring>

namespace {

bool modifier_alone(SDL_Scancode s) {
  return (s >= SDL_SCANCODE_LCTRL && s <= SDL_SCANCODE_RGUI) || s == SDL_SCANCODE_CAPSLOCK ||
         s == SDL_SCANCODE_NUMLOCKCLEAR || s == SDL_SCANCODE_SCROLLLOCK || s == SDL_SCANCODE_MODE;
}

// The character a key gives on a US keyboard; 0 when it gives none.
uint8_t key_char(const SDL_Keysym& key) {
  const SDL_Keycode k = key.sym;
  if (k == SDLK_RETURN || k == SDLK_KP_ENTER) return 13;
  if (k == SDLK_ESCAPE) return 27;
  if (k == SDLK_BACKSPACE) return 8;
  if (k == SDLK_TAB) return 9;
  // Arrow and function keys have keycodes far above 126, so 0 here sends them to the two-byte form
  // in key_bytes.
  if (k < 32 || k > 126) return 0;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  auto c = static_cast<char>(k);
  if (c >= 'a' && c <= 'z') {
    // Tested before Shift and Caps Lock, so Ctrl+C is 3 with either.
    if ((key.mod & KMOD_CTRL) != 0) return static_cast<uint8_t>(c - 'a' + 1);
    // Shift and Caps Lock cancel out: with both on, the letter stays lower case.
    if (shift != ((key.mod & KMOD_CAPS) != 0)) c = static_cast<char>(c - 'a' + 'A');
    return static_cast<uint8_t>(c);
  }
  if (shift) {
    static const char plain[] = "`1234567890-=[]\\;',./";
    static const char shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    // The strings pair up by position, so both must keep the same length and order.
    if (const char* p = std::strchr(plain, c)) c = shifted[p - plain];
  }
  return static_cast<uint8_t>(c);
}

}  // namespace

int key_bytes(const SDL_Keysym& key, uint8_t* out) {
  if (modifier_alone(key.scancode)) return 0;
  const uint8_t c = key_char(key);
  if (c != 0) {
    out[0] = c;
    return 1;
  }
  // An extended key: 0, then its code.
  out[0] = 0;
  out[1] = static_cast<uint8_t>(key.scancode & 0xFF);
  return 2;
}
