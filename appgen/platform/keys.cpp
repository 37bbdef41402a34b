// Key decoding: control bytes, CR LF, UTF-8 back to code page 437, the
// ESC [ / ESC O sequences of cursor and function keys, and Esc before a
// printable character (Alt with a key), as extended keys carrying the PC
// keyboard's scan code.
#include "keys.h"

#include "backend.h"
#include "cp437.h"

enum { GROUND, ESCAPE, CSI, CSI_BRACKET, SS3, UTF8 };

// PC scan codes of the keys without a character.
enum {
  SCAN_F1 = 59, SCAN_F5 = 63, SCAN_F6 = 64, SCAN_F10 = 68, SCAN_F11 = 133, SCAN_F12 = 134,
  SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_CENTRE = 76,
  SCAN_RIGHT = 77, SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INS = 82,
  SCAN_DEL = 83, SCAN_BACKTAB = 15,
  SCAN_NONE = 0  // a key that gives a character the PC cannot show
};

// Alt with a letter or digit: the scan code of that key on a PC keyboard.
static int ALT_SCAN(unsigned char byte) {
  static const char ROWS[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm", "1234567890"};
  static const int FIRST[] = {16, 30, 44, 120};
  const unsigned char lower = byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
  for (int row = 0; row < 4; ++row)
    for (int at = 0; ROWS[row][at] != '\0'; ++at)
      if (ROWS[row][at] == lower) return FIRST[row] + at;
  return SCAN_NONE;
}

void DECODE_START(KEYDECODER& decoder, bool raw437) {
  decoder = KEYDECODER{};
  decoder.RAW437 = raw437;
  decoder.STATE = GROUND;
}

// Nothing after Esc [ or Esc O yet: no key's sequence stops there, so a
// pause there is Alt with [ or O, and the next byte a key of its own.
static bool INTRODUCER_ONLY(const KEYDECODER& decoder) {
  return (decoder.STATE == CSI || decoder.STATE == SS3) && decoder.LENGTH == 0;
}

bool DECODE_WANTS_TIMEOUT(const KEYDECODER& decoder) { return decoder.STATE == ESCAPE || INTRODUCER_ONLY(decoder); }

int DECODE_TIMEOUT(KEYDECODER& decoder, int keys[KEYS_PER_BYTE]) {
  if (!DECODE_WANTS_TIMEOUT(decoder)) return 0;
  keys[0] = decoder.STATE == ESCAPE ? 27 : KEY_EXTENDED + ALT_SCAN(decoder.STATE == CSI ? '[' : 'O');
  decoder.STATE = GROUND;
  return 1;
}

// Final letter shared by ESC [ and ESC O: cursor block and F1-F4.
static int LETTER_SCAN(unsigned char final) {
  switch (final) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'E': return SCAN_CENTRE;
    case 'F': return SCAN_END;
    case 'H': return SCAN_HOME;
    case 'P': return SCAN_F1;
    case 'Q': return SCAN_F1 + 1;
    case 'R': return SCAN_F1 + 2;
    case 'S': return SCAN_F1 + 3;
    case 'Z': return SCAN_BACKTAB;
    default: return 0;
  }
}

// ESC [ n ~ keys.
static int TILDE_SCAN(int number) {
  switch (number) {
    case 1: case 7: return SCAN_HOME;
    case 2: return SCAN_INS;
    case 3: return SCAN_DEL;
    case 4: case 8: return SCAN_END;
    case 5: return SCAN_PGUP;
    case 6: return SCAN_PGDN;
    case 11: case 12: case 13: case 14: case 15: return SCAN_F1 + number - 11;
    case 17: case 18: case 19: case 20: case 21: return SCAN_F6 + number - 17;
    case 23: return SCAN_F11;
    case 24: return SCAN_F12;
    default: return 0;
  }
}

static int IN_GROUND(KEYDECODER& d, unsigned char byte, int keys[]) {
  const bool after_cr = d.AFTER_CR;
  d.AFTER_CR = false;
  if (byte == 0x1B) {
    d.STATE = ESCAPE;
    return 0;
  }
  if (byte == '\r') {
    d.AFTER_CR = true;
    keys[0] = 13;
    return 1;
  }
  if (byte == '\n') {
    if (after_cr) return 0;
    keys[0] = 13;
    return 1;
  }
  if (byte == 0x7F || byte == 0x08) {
    keys[0] = 8;
    return 1;
  }
  if (byte == 0x03) {
    keys[0] = KEY_BREAK;
    return 1;
  }
  if (byte < 0x80 || d.RAW437) {
    keys[0] = byte;
    return 1;
  }
  // UTF-8 lead bytes; C0, C1 and F5-FF never start a valid character.
  if (byte >= 0xC2 && byte <= 0xDF) {
    d.NEED = d.LENGTH = 2;
    d.CODE = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    d.NEED = d.LENGTH = 3;
    d.CODE = byte & 0x0F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    d.NEED = d.LENGTH = 4;
    d.CODE = byte & 0x07;
  } else {
    return 0;
  }
  --d.NEED;
  d.STATE = UTF8;
  return 0;
}

static int IN_UTF8(KEYDECODER& d, unsigned char byte, int keys[]) {
  d.CODE = (d.CODE << 6) | (byte & 0x3F);
  if (--d.NEED > 0) return 0;
  d.STATE = GROUND;
  const char32_t c = d.CODE;
  const char32_t least = d.LENGTH == 2 ? 0x80 : d.LENGTH == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  // Only the upper half: a glyph such as the smiley must not become Ctrl-A.
  // A character the code page cannot give (or only as a control code) is
  // still a key pressed: one that types nothing.
  const int code = CP437_FROM_UNICODE(c);
  keys[0] = code < 128 ? KEY_EXTENDED + SCAN_NONE : code;
  return 1;
}

static int EXTENDED(int scan, int keys[]) {
  keys[0] = KEY_EXTENDED + scan;
  return 1;
}

static int FEED(KEYDECODER& d, unsigned char byte, int keys[]);

// A byte that cannot belong to the sequence ends it unfinished; the byte
// then counts on its own.
static int ABANDON_SEQUENCE(KEYDECODER& d, unsigned char byte, int keys[]) {
  d.STATE = GROUND;
  return FEED(d, byte, keys);
}

static int FEED(KEYDECODER& d, unsigned char byte, int keys[]) {
  switch (d.STATE) {
    case ESCAPE:
      if (byte == '[' || byte == 'O') {
        d.STATE = byte == '[' ? CSI : SS3;
        d.PARAMS[0] = d.PARAMS[1] = 0;
        d.PARAM_COUNT = 0;
        d.LENGTH = 0;
        return 0;
      } else if (byte >= 0x20 && byte <= 0x7E) {
        // Esc and a printable character at once: Alt with that key.
        d.STATE = GROUND;
        keys[0] = KEY_EXTENDED + ALT_SCAN(byte);
        return 1;
      } else {
        // Esc followed by a control or other byte: Esc, then that key.
        d.STATE = GROUND;
        keys[0] = 27;
        return 1 + FEED(d, byte, keys + 1);
      }
    case CSI:
    case SS3:
      if (d.STATE == CSI && byte == '[' && d.LENGTH == 0) {
        d.STATE = CSI_BRACKET;  // ESC [ [ A..E: F1-F5 on the Linux console
        return 0;
      }
      ++d.LENGTH;
      if (byte >= '0' && byte <= '9') {
        if (d.PARAM_COUNT < 2 && d.PARAMS[d.PARAM_COUNT] < 1000)
          d.PARAMS[d.PARAM_COUNT] = d.PARAMS[d.PARAM_COUNT] * 10 + (byte - '0');
        return 0;
      }
      if (byte == ';' || byte == ':') {
        ++d.PARAM_COUNT;
        return 0;
      }
      if (byte >= 0x20 && byte <= 0x3F) return 0;  // private markers, intermediates
      if (byte >= 0x40 && byte <= 0x7E) {
        const bool csi = d.STATE == CSI;
        d.STATE = GROUND;
        if (!csi && byte == 'M') {  // keypad Enter
          keys[0] = 13;
          return 1;
        }
        if (!csi && byte >= 'j' && byte <= 'y') {  // keypad digits and signs
          keys[0] = byte - 0x40;
          return 1;
        }
        return EXTENDED(csi && byte == '~' ? TILDE_SCAN(d.PARAMS[0]) : LETTER_SCAN(byte), keys);
      }
      return ABANDON_SEQUENCE(d, byte, keys);
    case CSI_BRACKET:
      d.STATE = GROUND;
      if (byte >= 'A' && byte <= 'E') return EXTENDED(SCAN_F1 + (byte - 'A'), keys);
      if (byte >= 0x40 && byte <= 0x7E) return EXTENDED(0, keys);
      return ABANDON_SEQUENCE(d, byte, keys);
    case UTF8:
      if (byte >= 0x80 && byte <= 0xBF) return IN_UTF8(d, byte, keys);
      return ABANDON_SEQUENCE(d, byte, keys);
    default:
      return IN_GROUND(d, byte, keys);
  }
}

int DECODE_BYTE(KEYDECODER& decoder, unsigned char byte, int keys[KEYS_PER_BYTE]) {
  return FEED(decoder, byte, keys);
}
