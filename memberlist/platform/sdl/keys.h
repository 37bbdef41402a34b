// Key presses as the PC's keyboard services give them.
#pragma once
#include <SDL.h>

#include <cstdint>

// The bytes a key press gives: its character, or 0 and a code for an
// extended key; none for a modifier alone. Returns how many (0 to 2).
int key_bytes(const SDL_Keysym& key, uint8_t* out);
