// Code page 437 and Unicode: what each byte looks like on a Unicode terminal,
// and which byte a typed Unicode character stands for.
#pragma once

// Byte 0 shows as a blank; 01h-1Fh and 7Fh as the glyphs the PC's font
// draws for them, so nothing in display memory reaches a terminal as a control.
extern const char32_t CP437_UNICODE[256];

// The code page 437 byte drawn as this character, or -1 when it has none.
int CP437_FROM_UNICODE(char32_t character);

// The character as UTF-8 into out (room for 4 bytes); returns the byte count.
int CP437_UTF8(unsigned char code, char out[4]);

// Any Unicode character as UTF-8 into out (room for 4 bytes); returns the byte count.
int UTF8_ENCODE(char32_t character, char out[4]);
