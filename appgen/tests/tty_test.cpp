// The terminal backend's pure parts: the code page 437 table, the key
// decoder and the painter (its output checked both as bytes and through a
// terminal emulator).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "backend.h"
#include "cp437.h"
#include "keys.h"
#include "paint.h"
#include "pty_harness.h"
#include "test_support.h"

// ---- code page 437 ----

TEST(Cp437, UpperHalfRoundTripsThroughReverseLookup) {
  // Going from byte to character and back must return the same byte, so no two codes from 128 to
  // 255 may share a character and none may share one with a lower code that the lookup would
  // return first.
  for (int code = 128; code < 256; ++code) EXPECT_EQ(CP437_FROM_UNICODE(CP437_UNICODE[code]), code) << code;
  // Codes 1-31 and 127 stay out of the round trip: their table entries are glyphs such as ☺ and ⌂,
  // which the decoder cases below expect to type nothing. Code 0 stays out because it looks like
  // the blank, code 32.
  for (int code = 32; code < 127; ++code) EXPECT_EQ(CP437_FROM_UNICODE(CP437_UNICODE[code]), code) << code;
}

TEST(Cp437, EveryByteShowsAsAPrintableDistinctCharacter) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t c = CP437_UNICODE[code];
    // Refuses the three ranges a terminal may act on instead of showing: below 0x20, 0x7F, and
    // 0x80-0x9F. Byte 255 passes as U+00A0, just above the last range.
    EXPECT_TRUE(c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) << "control for byte " << code;
    if (code > 0) seen.insert(c);
  }
  EXPECT_EQ(seen.size(), 255u);  // only byte 0 shares its look (a blank) with another
  EXPECT_EQ(CP437_UNICODE[0], U' ');
  EXPECT_EQ(CP437_FROM_UNICODE(0x20AC), -1);  // the euro sign has no byte
}

TEST(Cp437, ScreenCharactersGoOutAsTheirUtf8) {
  const struct {
    unsigned char code;
    const char* utf8;
  } cases[] = {{249, "∙"}, {223, "▀"}, {220, "▄"}, {219, "█"}, {221, "▌"}, {222, "▐"},
               {179, "│"}, {196, "─"}, {218, "┌"}, {191, "┐"}, {192, "└"}, {217, "┘"},
               {195, "├"}, {180, "┤"}, {193, "┴"}, {197, "┼"}, {205, "═"}, {209, "╤"},
               {1, "☺"},   {3, "♥"},   {127, "⌂"}, {130, "é"}, {'A', "A"}, {0, " "}};
  for (const auto& c : cases) {
    // CP437_UTF8 gives the length as its result, so the string is built from n and not from a
    // terminator. The cases cover one byte ('A'), two ("é") and three ("█").
    char out[4];
    const int n = CP437_UTF8(c.code, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.utf8) << int{c.code};
  }
}

// ---- key decoder ----

static std::vector<int> decode(const std::vector<std::string>& feeds, bool raw437, bool timeout) {
  KEYDECODER decoder;
  DECODE_START(decoder, raw437);
  std::vector<int> keys;
  // An empty feed is a pause as long as the timeout.
  for (const std::string& feed : feeds) {
    if (feed.empty()) DECODE_PAUSE(decoder, keys);
    DECODE_FEED(decoder, feed, keys);
  }
  if (timeout) DECODE_PAUSE(decoder, keys);
  return keys;
}

TEST(KeyDecoder, ByteStreamsGiveKeys) {
  const int X = KEY_EXTENDED;
  const struct {
    const char* name;
    std::vector<std::string> feeds;
    bool raw437;
    bool timeout;
    std::vector<int> keys;
  } cases[] = {
      {"printable", {"a ~"}, false, false, {'a', ' ', '~'}},
      {"CR", {"\r"}, false, false, {13}},
      {"LF", {"\n"}, false, false, {13}},
      {"CR LF once", {"\r\n"}, false, false, {13}},
      {"CR LF split", {"\r", "\n"}, false, false, {13}},
      {"two CRs", {"\r\r"}, false, false, {13, 13}},
      {"LF CR", {"\n\r"}, false, false, {13, 13}},
      {"DEL and BS", {"\x7f\b"}, false, false, {8, 8}},
      {"Ctrl-C", {"\x03"}, false, false, {KEY_BREAK}},
      {"other controls", {"\x01\x04\x06\x13\x1a"}, false, false, {1, 4, 6, 19, 26}},
      {"e acute", {"é"}, false, false, {130}},
      {"block and bullet", {"█∙"}, false, false, {219, 249}},
      {"no-break space", {"\xC2\xA0"}, false, false, {255}},
      {"UTF-8 split", {"\xC3", "\xA9"}, false, false, {130}},
      {"three bytes split", {"\xE2", "\x96", "\x88"}, false, false, {219}},
      {"look-alike beta", {"β"}, false, false, {225}},
      // A character with no code page 437 form above the controls is a key
      // that types nothing.
      {"glyph of a control", {"☺♥§⌂"}, false, false, {X, X, X, X}},
      {"no code page form", {"€😀日"}, false, false, {X, X, X}},
      {"stray continuation", {"\xA9x"}, false, false, {'x'}},
      {"cut short", {"\xC3", "a"}, false, false, {'a'}},
      {"cut short by Esc", {"\xE2\x96\x1b[A"}, false, false, {X + 72}},
      {"overlong", {"\xC0\xAF\xE0\x80\xAF"}, false, false, {}},
      {"surrogate", {"\xED\xA0\x80"}, false, false, {}},
      {"never a lead byte", {"\xFF\xF8"}, false, false, {}},
      {"raw upper half", {"\x82\xDB\xFF"}, true, false, {130, 219, 255}},
      {"raw ignores UTF-8", {"\xC3\xA9"}, true, false, {0xC3, 0xA9}},
      {"Esc alone", {"\x1b"}, false, true, {27}},
      {"Esc still waiting", {"\x1b"}, false, false, {}},
      {"Esc Esc", {"\x1b\x1b"}, false, true, {27, 27}},
      // Esc with a printable byte at once is Alt with that key: the PC's
      // extended key of its scan code; Esc with a control byte stays two keys.
      {"Alt-x", {"\x1bx"}, false, false, {X + 45}},
      {"Alt-Q Alt-m", {"\x1bQ\x1bm"}, false, false, {X + 16, X + 50}},
      {"Alt-1 Alt-0", {"\x1b" "1\x1b" "0"}, false, false, {X + 120, X + 129}},
      {"Alt with a sign", {"\x1b;\x1b "}, false, false, {X, X}},
      {"Alt-x split within the timeout", {"\x1b", "x"}, false, false, {X + 45}},
      {"Esc, pause, x", {"\x1b"}, false, true, {27}},
      {"Esc then Ctrl-C", {"\x1b\x03"}, false, false, {27, KEY_BREAK}},
      {"Esc then Enter", {"\x1b\r"}, false, false, {27, 13}},
      {"Esc then Backspace", {"\x1b\x7f"}, false, false, {27, 8}},
      {"Esc then e acute", {"\x1bé"}, false, false, {27, 130}},
      {"Ctrl-J is Enter", {"ab\ncd\n"}, false, false, {'a', 'b', 13, 'c', 'd', 13}},
      {"cursor up", {"\x1b[A"}, false, false, {X + 72}},
      {"cursor keys", {"\x1b[B\x1b[C\x1b[D"}, false, false, {X + 80, X + 77, X + 75}},
      {"ctrl-right", {"\x1b[1;5C"}, false, false, {X + 77}},
      {"F1 SS3", {"\x1bOP"}, false, false, {X + 59}},
      {"F4 SS3", {"\x1bOS"}, false, false, {X + 62}},
      {"home end SS3", {"\x1bOH\x1bOF"}, false, false, {X + 71, X + 79}},
      {"F5 F12", {"\x1b[15~\x1b[24~"}, false, false, {X + 63, X + 134}},
      {"shift-F5", {"\x1b[15;2~"}, false, false, {X + 63}},
      {"insert delete pages", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, false, false, {X + 82, X + 83, X + 73, X + 81}},
      {"console F1", {"\x1b[[A"}, false, false, {X + 59}},
      {"unknown sequence", {"\x1b[200~"}, false, false, {X}},
      {"split sequence", {"\x1b", "[1;", "5C"}, false, false, {X + 77}},
      {"split after Esc with timeout", {"\x1b", "[A"}, false, true, {X + 72}},
      // Esc [ or Esc O, then a pause: Alt with that key, and what follows is
      // itself, not the end of a sequence.
      {"Alt-[, pause, a word", {"\x1b[", "", "word"}, false, false, {X, 'w', 'o', 'r', 'd'}},
      {"Alt-O, pause, a word", {"\x1bO", "", "ok"}, false, false, {X + 24, 'o', 'k'}},
      {"Alt-[ split, pause, A", {"\x1b", "[", "", "A"}, false, false, {X, 'A'}},
      {"Alt-O at the end of input", {"\x1bO"}, false, true, {X + 24}},
      {"Esc [ A split within the timeout", {"\x1b[", "A"}, false, true, {X + 72}},
      {"keypad Enter", {"\x1bOM"}, false, false, {13}},
      {"keypad digit", {"\x1bOq"}, false, false, {'1'}},
      {"sequence broken by Ctrl-C", {"\x1b[1", "\x03"}, false, false, {KEY_BREAK}},
      {"Enter after sequence", {"\x1b[A\r\n"}, false, false, {X + 72, 13}},
      {"raw sequence", {"\x1b[A"}, true, false, {X + 72}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.feeds, c.raw437, c.timeout), c.keys) << c.name;
}

TEST(KeyDecoder, OnlyALoneEscOrIntroducerWaitsForTheTimeout) {
  KEYDECODER decoder;
  DECODE_START(decoder, false);
  int out[KEYS_PER_BYTE];
  EXPECT_FALSE(DECODE_WANTS_TIMEOUT(decoder));
  EXPECT_EQ(DECODE_TIMEOUT(decoder, out), 0);
  DECODE_BYTE(decoder, 0x1b, out);
  EXPECT_TRUE(DECODE_WANTS_TIMEOUT(decoder));
  DECODE_BYTE(decoder, '[', out);
  EXPECT_TRUE(DECODE_WANTS_TIMEOUT(decoder));  // Esc [ alone may be Alt-[
  DECODE_BYTE(decoder, '1', out);
  EXPECT_FALSE(DECODE_WANTS_TIMEOUT(decoder));  // inside a sequence: wait for its end
  EXPECT_EQ(DECODE_TIMEOUT(decoder, out), 0);
  DECODE_BYTE(decoder, '~', out);
  DECODE_BYTE(decoder, 0xC3, out);  // half a character: nothing to time out either
  EXPECT_FALSE(DECODE_WANTS_TIMEOUT(decoder));
}

// ---- painter ----

static void fill(unsigned char* screen, unsigned char code, unsigned char attr) {
  // Each cell is two bytes, character then attribute, in row order. The whole screen is
  // overwritten, so nothing of an earlier test's picture remains.
  for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell) {
    screen[cell * 2] = code;
    screen[cell * 2 + 1] = attr;
  }
}

static void set_cell(unsigned char* screen, int column, int row, unsigned char code, unsigned char attr) {
  // Columns and rows count from 1. Column 80 of row 25 gives (24 * 80 + 79) * 2 = 3998, the last
  // character byte, with its attribute at 3999. There is no range check, so callers must stay
  // within the screen.
  const int at = ((row - 1) * SCREEN_WIDTH + column - 1) * 2;
  screen[at] = code;
  screen[at + 1] = attr;
}

// The painter's record of what the terminal shows, against which the next frame is compared. It
// outlives a single test, so a test that paints calls PAINT_FORGET first, or its output would
// depend on the test that ran before.
static PAINTSHADOW shadow;
static PAINTOUT out;
static unsigned char screen[SCREEN_LENGTH];

static std::string paint(int column, int row, PAINTMODE mode) {
  // Emptied before each frame so that the result holds this frame's bytes alone. The call also
  // brings the shadow up to date, so painting the same screen twice gives an empty string the
  // second time.
  out.LENGTH = 0;
  PAINT(shadow, screen, column, row, mode, out);
  return std::string(out.BYTES, static_cast<size_t>(out.LENGTH));
}

// The painter's output split into what a terminal acts on.
struct TOKEN {
  // The kind decides which other fields mean something: params and final are filled for 'c' alone
  // and stay empty and 0 for the rest.
  char kind;           // 'c' CSI, 'r' CR, 'n' LF, 't' a character
  std::string params;  // CSI parameters
  char final;          // CSI final byte
};

static std::vector<TOKEN> tokens(const std::string& bytes) {
  std::vector<TOKEN> list;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // The parameter bytes run from 0x30 to 0x3F, which takes in digits, ';' and '?'. So
      // "\x1b[?7l" becomes params "?7" with final 'l'.
      size_t j = i + 2;
      while (j < bytes.size() && bytes[j] >= 0x30 && bytes[j] <= 0x3F) ++j;
      // A sequence cut off by the end of the output gets final 0, which keeps the read inside the
      // string.
      list.push_back({'c', bytes.substr(i + 2, j - i - 2), j < bytes.size() ? bytes[j] : '\0'});
      // Stands on the final byte, and the loop's own step then passes it, so the letter that ends
      // a sequence is not counted as a character.
      i = j;
    } else if (b == '\r' || b == '\n') {
      list.push_back({b == '\r' ? 'r' : 'n', "", 0});
    } else if ((b & 0xC0) != 0x80) {  // a character's first byte (all of it in raw mode)
      // UTF-8 continuation bytes match 10xxxxxx and are passed over, so the three bytes of "█"
      // make one token and the count of 't' tokens equals the cells sent.
      list.push_back({'t', "", 0});
    }
  }
  return list;
}

static int count(const std::vector<TOKEN>& list, char kind, char final = 0) {
  int n = 0;
  // Each match adds 1 as a bool. A final of 0 accepts any, which is what counting characters or
  // line feeds needs, since their tokens carry no final byte.
  for (const TOKEN& t : list) n += t.kind == kind && (final == 0 || t.final == final);
  return n;
}

static std::vector<std::string> sgr_params(const std::string& bytes) {
  std::vector<std::string> list;
  for (const TOKEN& t : tokens(bytes))
    if (t.kind == 'c' && t.final == 'm') list.push_back(t.params);
  // The order of sending is kept, so back() is the colour change that took effect last.
  return list;
}

// UTF-8 output with bright colours as 90-97. The fields not given keep their defaults; the erase
// test further down sets them itself.
static const PAINTMODE UTF8_XTERM{false, COLOURS_XTERM};

TEST(Painter, FirstPaintSendsEveryCellWithAutowrapOff) {
  // With the shadow forgotten the painter can assume nothing about the terminal, neither its cells
  // nor its colours, so the next frame has to be complete.
  PAINT_FORGET(shadow);
  fill(screen, 'x', 0x07);
  const std::string bytes = paint(1, 1, UTF8_XTERM);
  const size_t autowrap_off = bytes.find("\x1b[?7l");
  ASSERT_NE(autowrap_off, std::string::npos);
  // Autowrap must be off before the first character goes out, since a full frame also writes the
  // corner cell, where a wrap could scroll the picture.
  EXPECT_LT(autowrap_off, bytes.find('x'));
  EXPECT_EQ(count(tokens(bytes), 't'), SCREEN_WIDTH * SCREEN_DEPTH);
  EXPECT_EQ(sgr_params(bytes).size(), 2u);  // the reset, then one colour for all
  EXPECT_EQ(paint(1, 1, UTF8_XTERM), "");    // nothing changed: nothing sent
}

TEST(Painter, SendsOnlyChangedCellsWithOneMovePerRun) {
  PAINT_FORGET(shadow);
  fill(screen, ' ', 0x07);
  // This frame's bytes are dropped: it only brings the shadow to a blank screen, so the next paint
  // shows the changes alone.
  paint(1, 1, UTF8_XTERM);
  for (int column = 30; column < 35; ++column) set_cell(screen, column, 7, 'A', 0x07);
  set_cell(screen, 1, 20, 'B', 0x07);
  set_cell(screen, 80, 25, 'C', 0x07);
  const std::vector<TOKEN> list = tokens(paint(1, 1, UTF8_XTERM));
  // Five cells in row 7 and one each in rows 20 and 25.
  EXPECT_EQ(count(list, 't'), 7);
  EXPECT_EQ(count(list, 'c', 'm'), 0);  // the attribute never changed
  // One move to each of the three places and one back to the cursor.
  EXPECT_EQ(count(list, 'c', 'H') + count(list, 'c', 'C') + count(list, 'n'), 4);
  EXPECT_EQ(count(list, 'n'), 0);  // none of the places starts the row below another
}

TEST(Painter, SgrOnlyWhereTheAttributeChanges) {
  PAINT_FORGET(shadow);
  fill(screen, ' ', 0x07);
  paint(1, 1, UTF8_XTERM);
  const unsigned char attrs[] = {0x07, 0x07, 0x1E, 0x1E, 0x1E, 0x07, 0x87};  // blink bit ignored
  for (int i = 0; i < 7; ++i) set_cell(screen, 10 + i, 3, 'a', attrs[i]);
  // The terminal already stands at 0x07, so the first two cells need no colour. 0x1E at column 12
  // sends "93;44", the return to 0x07 at column 15 sends "37;40", and 0x87 at column 16 equals
  // 0x07 once the blink bit is dropped.
  EXPECT_EQ(sgr_params(paint(1, 1, UTF8_XTERM)), (std::vector<std::string>{"93;44", "37;40"}));
  set_cell(screen, 16, 3, 'a', 0x07);  // only the blink bit differs: nothing to send
  EXPECT_EQ(paint(1, 1, UTF8_XTERM), "");
}

TEST(Painter, ColoursInEachMode) {
  const int UNKNOWN = -1;
  const struct {
    int from;  // attribute the terminal stands at
    unsigned char to;
    PAINT_COLOURS colours;
    // The parameters of the last colour sequence sent. For 0x1E in 24-bit colour, foreground 14 is
    // yellow, 255;255;85, and background 1 is blue, 0;0;170. From a known attribute only the half
    // that changes is expected, as in "97" for 0x07 to 0x0F.
    const char* params;
  } cases[] = {
      {UNKNOWN, 0x07, COLOURS_XTERM, "0;37;40"},
      {UNKNOWN, 0x14, COLOURS_XTERM, "0;31;44"},  // red on blue: CGA order to ANSI order
      {UNKNOWN, 0x41, COLOURS_XTERM, "0;34;41"},
      {UNKNOWN, 0x36, COLOURS_XTERM, "0;33;46"},  // brown on cyan
      {UNKNOWN, 0x0F, COLOURS_XTERM, "0;97;40"},
      {UNKNOWN, 0x09, COLOURS_XTERM, "0;94;40"},
      {UNKNOWN, 0x8A, COLOURS_XTERM, "0;92;40"},  // blink bit ignored
      {UNKNOWN, 0xF0, COLOURS_XTERM, "0;30;47"},
      {UNKNOWN, 0x0F, COLOURS_BBS, "0;1;37;40"},
      {UNKNOWN, 0x0C, COLOURS_BBS, "0;1;31;40"},
      {UNKNOWN, 0x03, COLOURS_BBS, "0;36;40"},
      {UNKNOWN, 0x06, COLOURS_TRUE, "0;38;2;170;85;0;48;2;0;0;0"},
      {UNKNOWN, 0x1E, COLOURS_TRUE, "0;38;2;255;255;85;48;2;0;0;170"},
      {UNKNOWN, 0x78, COLOURS_TRUE, "0;38;2;85;85;85;48;2;170;170;170"},
      {0x07, 0x0F, COLOURS_XTERM, "97"},
      {0x0F, 0x07, COLOURS_XTERM, "37"},
      {0x07, 0x17, COLOURS_XTERM, "44"},
      {0x07, 0x0F, COLOURS_BBS, "1;37"},
      {0x0F, 0x0E, COLOURS_BBS, "33"},  // bold stays on
      {0x0F, 0x07, COLOURS_BBS, "0;37;40"},  // bold off takes a reset
      {0x07, 0x04, COLOURS_TRUE, "38;2;170;0;0"},
  };
  for (const auto& c : cases) {
    const PAINTMODE mode{false, c.colours};
    PAINT_FORGET(shadow);
    // From an unknown state the target colour is painted straight after the forget. Otherwise this
    // frame only puts the terminal at the starting attribute, and the one below makes the change.
    fill(screen, ' ', c.from == UNKNOWN ? c.to : static_cast<unsigned char>(c.from));
    std::vector<std::string> sent = sgr_params(paint(1, 1, mode));
    if (c.from != UNKNOWN) {
      // The character changes along with the attribute, because a blank does not show its
      // foreground and a letter does.
      fill(screen, 'x', c.to);
      sent = sgr_params(paint(1, 1, mode));
    }
    // Has to stop the test here, as back() on an empty list is undefined.
    ASSERT_FALSE(sent.empty());
    // A first paint sends two colour sequences, the opening reset and then the colour, so the last
    // one is compared.
    EXPECT_EQ(sent.back(), c.params) << std::hex << c.from << " to " << int{c.to} << " mode " << c.colours;
  }
}

TEST(Painter, RawBytesOrUtf8) {
  const struct {
    unsigned char code;
    bool raw437;
    std::string sent;
  } cases[] = {
      {219, false, "█"}, {219, true, "\xDB"}, {130, false, "é"}, {130, true, "\x82"},
      {1, false, "☺"},   {1, true, " "},      {127, true, " "},  {0, false, " "},
      {0, true, " "},    {'k', true, "k"},
  };
  for (const auto& c : cases) {
    const PAINTMODE mode{c.raw437, COLOURS_XTERM};
    PAINT_FORGET(shadow);
    // The screen is primed with 'x', which no case uses, so the cell set next differs for each
    // code, the blanks included.
    fill(screen, 'x', 0x07);
    paint(1, 1, mode);
    set_cell(screen, 5, 5, c.code, 0x07);
    const std::string bytes = paint(1, 1, mode);  // a move there, the cell, a move home
    // The last escape sequence is the move home and the first 'H' ends the move to the cell, so
    // what lies between them is exactly the cell's bytes.
    const size_t end = bytes.rfind("\x1b[");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.find('H') + 1, end - bytes.find('H') - 1), c.sent) << int{c.code};
  }
}

// Whatever display memory goes through, a terminal fed the painter's bytes
// shows exactly it: every character, every colour, the cursor, and no
// scrolling from the corner cell.
TEST(Painter, TerminalMirrorsDisplayMemory) {
  // CGA has blue in bit 0 and red in bit 2, ANSI the other way round, so the table swaps these
  // bits: 1 becomes 4, 3 becomes 6, while 2, 5 and 7 stay.
  static const int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  auto vga = [](int colour) -> unsigned {
    // Brown is the palette's exception: the rule below would make colour 6 a dark yellow, AAAA00,
    // but its green is halved.
    if (colour == 6) return 0xAA5500;
    // The bright bit lifts both levels, 00 to 55 and AA to FF. Colour 4 gives AA0000, and colour
    // 14 gives FFFF55.
    const unsigned low = colour & 8 ? 0x55 : 0, high = colour & 8 ? 0xFF : 0xAA;
    return ((colour & 4 ? high : low) << 16) | ((colour & 2 ? high : low) << 8) | (colour & 1 ? high : low);
  };
  for (PAINT_COLOURS colours : {COLOURS_XTERM, COLOURS_BBS, COLOURS_TRUE}) {
    SCOPED_TRACE(colours);
    const PAINTMODE mode{false, colours};
    TERMVIEW view;
    VIEW_OPEN(view, SCREEN_WIDTH, SCREEN_DEPTH);
    PAINT_FORGET(shadow);
    // The fixed seed repeats the same frames on each run and for each colour mode, so a frame
    // number in a failure can be found again.
    std::mt19937 random(7);
    for (int frame = 0; frame < 24; ++frame) {
      // Frames 0, 6, 12 and 18 replace the whole screen, attributes included. Those between touch
      // 1 to 60 random cells, which tries the painter's jumps between scattered changes.
      if (frame % 6 == 0) {
        for (unsigned char& byte : screen) byte = static_cast<unsigned char>(random());
      } else {
        const int changes = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < changes; ++i) {
          const int at = static_cast<int>(random() % (SCREEN_WIDTH * SCREEN_DEPTH)) * 2;
          screen[at] = static_cast<unsigned char>(random());
          if (random() % 3 == 0) screen[at + 1] = static_cast<unsigned char>(random());
        }
      }
      // The corner cell gets a solid block in a random attribute in each frame, since this is the
      // write that would scroll the terminal if it wrapped.
      set_cell(screen, 80, 25, 219, static_cast<unsigned char>(random()));
      const int column = 1 + static_cast<int>(random() % 80), row = 1 + static_cast<int>(random() % 25);
      const std::string bytes = paint(column, row, mode);
      VIEW_FEED(view, bytes.data(), bytes.size());
      int bad = 0;
      // Stops after three wrong cells, because a single slip such as a scroll can put the whole
      // screen out of place and flood the report.
      for (int r = 1; r <= SCREEN_DEPTH && bad < 3; ++r)
        for (int c = 1; c <= SCREEN_WIDTH && bad < 3; ++c) {
          const int at = ((r - 1) * SCREEN_WIDTH + c - 1) * 2;
          // The low four bits are the foreground and the next three the background; bit 7, blink,
          // is left out of the comparison. 0x9E gives foreground 14 and background 1.
          const int fg = screen[at + 1] & 15, bg = (screen[at + 1] >> 4) & 7;
          const VIEWCELL cell = VIEW_CELL(view, c, r);
          // The emulator may report 0 for an empty cell, which looks the same as a blank.
          const char32_t shown = cell.character == 0 ? U' ' : cell.character;
          bool ok = shown == CP437_UNICODE[screen[at]];
          // The same yellow, colour 14, is expected as index 3 + 8 = 11 without bold here, as
          // index 3 with bold in the BBS mode, and as plain RGB in the 24-bit mode.
          if (colours == COLOURS_XTERM)
            ok = ok && cell.fg == ANSI[fg & 7] + (fg & 8) && cell.bg == ANSI[bg] && !cell.bold;
          if (colours == COLOURS_BBS)
            ok = ok && cell.fg == ANSI[fg & 7] && cell.bg == ANSI[bg] && cell.bold == ((fg & 8) != 0);
          if (colours == COLOURS_TRUE) ok = ok && cell.fg_rgb == vga(fg) && cell.bg_rgb == vga(bg);
          if (!ok) {
            ++bad;
            ADD_FAILURE() << "frame " << frame << " cell " << c << "," << r << " byte " << int{screen[at]}
                          << " attr " << int{screen[at + 1]} << " shows U+" << std::hex << unsigned{shown}
                          << " fg " << cell.fg << " bg " << cell.bg;
          }
        }
      int shown_column = 0, shown_row = 0;
      VIEW_CURSOR(view, shown_column, shown_row);
      EXPECT_EQ(shown_column, column) << "frame " << frame;
      EXPECT_EQ(shown_row, row) << "frame " << frame;
    }
    VIEW_CLOSE(view);
  }
}

TEST(Painter, RestoreHandsTheTerminalBack) {
  // PAINT_RESTORE writes to the shared buffer directly and not through paint(), so the buffer is
  // emptied by hand.
  out.LENGTH = 0;
  PAINT_RESTORE(7, 24, out);
  const std::string bytes(out.BYTES, static_cast<size_t>(out.LENGTH));
  // Attributes reset, autowrap on again and the cursor visible: the three settings the next
  // program on this terminal relies on. The view then shows that the cursor also ends where it was
  // asked to.
  for (const char* part : {"\x1b[0m", "\x1b[?7h", "\x1b[?25h"}) EXPECT_NE(bytes.find(part), std::string::npos) << part;
  TERMVIEW view;
  VIEW_OPEN(view, SCREEN_WIDTH, SCREEN_DEPTH);
  VIEW_FEED(view, bytes.data(), bytes.size());
  int column = 0, row = 0;
  VIEW_CURSOR(view, column, row);
  EXPECT_EQ(column, 7);
  EXPECT_EQ(row, 24);
  VIEW_CLOSE(view);
}

// Where the terminal erases in colour: a cleared screen, rows ending in
// blanks and a screen scrolled up one row go out as erases and a line feed,
// an echo after any of them is one byte, and the terminal still shows
// exactly display memory. Without colour erases every blank is sent.
static bool mirrors(const TERMVIEW& view, const unsigned char* cells, int column, int row, bool bbs,
                    int rows = SCREEN_DEPTH) {
  static const int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int cell = 0; cell < SCREEN_WIDTH * rows; ++cell) {
    const VIEWCELL seen = VIEW_CELL(view, cell % SCREEN_WIDTH + 1, cell / SCREEN_WIDTH + 1);
    const int fg = cells[cell * 2 + 1] & 15, bg = (cells[cell * 2 + 1] >> 4) & 7;
    if ((seen.character == 0 ? U' ' : seen.character) != CP437_UNICODE[cells[cell * 2]]) return false;
    if (seen.bg != ANSI[bg]) return false;
    if (bbs ? seen.fg != ANSI[fg & 7] || seen.bold != ((fg & 8) != 0) : seen.fg != ANSI[fg & 7] + (fg & 8))
      return false;
  }
  if (row > rows) return true;  // the cursor is hidden there
  int c = 0, r = 0;
  VIEW_CURSOR(view, c, r);
  return c == column && r == row;
}

// A terminal of 24 rows shows the screen's top 24: nothing is drawn on row
// 25 (a cursor sent there would land on 24), the cursor hides while it
// stands there, and a scroll of the screen is the terminal's own line feed
// on row 24, the new row 24 then painted.
TEST(Painter, A24RowTerminalShowsTheTopRowsAndScrollsThem) {
  PAINTMODE mode{true, COLOURS_BBS};
  mode.ERASE_IN_COLOUR = true;
  mode.ROWS = mode.SHOWN_ROWS = 24;
  mode.REST_ATTR = 0x07;
  TERMVIEW view;
  VIEW_OPEN(view, SCREEN_WIDTH, 24);
  PAINT_FORGET(shadow);
  std::mt19937 random(5);
  for (int r = 1; r <= SCREEN_DEPTH; ++r)
    for (int col = 1; col <= SCREEN_WIDTH; ++col)
      set_cell(screen, col, r, static_cast<unsigned char>('a' + random() % 26), static_cast<unsigned char>(random() % 128));
  auto show = [&](int column, int row) {
    const std::string bytes = paint(column, row, mode);
    VIEW_FEED(view, bytes.data(), bytes.size());
    EXPECT_TRUE(mirrors(view, screen, column, row, true, 24));
    EXPECT_EQ(bytes.find("\x1b[25"), std::string::npos);
    return bytes;
  };
  show(80, 24);
  // Echoes on row 25 send nothing but the cursor's hiding, once.
  set_cell(screen, 1, 25, 'k', 0x07);
  EXPECT_EQ(show(2, 25), "\x1b[?25l");
  set_cell(screen, 2, 25, 'k', 0x07);
  EXPECT_EQ(show(3, 25), "");
  // The screen one row up: a line feed on row 24 (where the cursor last
  // stood shown), then the new row 24, the old row 25, drawn.
  std::memmove(screen, screen + SCREEN_WIDTH * 2, SCREEN_LENGTH - SCREEN_WIDTH * 2);
  for (int col = 1; col <= SCREEN_WIDTH; ++col) set_cell(screen, col, SCREEN_DEPTH, ' ', 0x07);
  const std::string scroll = show(1, 25);
  EXPECT_EQ(scroll.substr(0, 4), "\r\nkk") << ::testing::PrintToString(scroll);
  EXPECT_LT(scroll.size(), 1000u);  // one row, not the screen
  // Back on a row shown, the cursor shows again.
  const std::string back = show(5, 3);
  EXPECT_NE(back.find("\x1b[?25h"), std::string::npos) << back;
  VIEW_CLOSE(view);
}

TEST(Painter, ErasesAndScrollsWhereTheTerminalAllows) {
  const struct {
    const char* name;
    bool erase;
    int rows;  // of the terminal; 0: not known, and the emulator is taller
    PAINT_COLOURS colours;
    // Limits in bytes for a whole frame, far too small to resend the text. The taller terminal
    // gets more for the scroll, since a line feed on row 25 does not scroll when that is not the
    // bottom row. 99999 sets no real limit.
    size_t clear_at_most, scroll_at_most;
  } cases[] = {
      {"80x25", true, 25, COLOURS_XTERM, 12, 4},
      {"taller", true, 0, COLOURS_XTERM, 12, 24},
      {"BBS on 25 rows, scrolled by a line feed", true, 25, COLOURS_BBS, 16, 4},
      {"no colour erase", false, 25, COLOURS_XTERM, 99999, 99999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PAINTMODE mode{false, c.colours};
    mode.ERASE_IN_COLOUR = c.erase;
    mode.ROWS = c.rows;
    // The attribute that the cleared screen and the new bottom row below are drawn in.
    mode.REST_ATTR = 0x07;
    TERMVIEW view;
    VIEW_OPEN(view, SCREEN_WIDTH, c.rows ? c.rows : 30);
    PAINT_FORGET(shadow);
    std::mt19937 random(11);
    auto text = [&] {  // rows of text in colours, each ending in blanks on blue
      for (int r = 1; r <= SCREEN_DEPTH; ++r) {
        // At most 69 characters of text, so each row ends in at least 11 blanks, and with 0 the
        // row is all blank.
        const int end = static_cast<int>(random() % 70);
        for (int col = 1; col <= SCREEN_WIDTH; ++col)
          set_cell(screen, col, r, col <= end ? static_cast<unsigned char>('a' + random() % 26) : ' ',
                   col <= end ? static_cast<unsigned char>(random() % 128) : 0x17);
      }
    };
    auto show = [&](int column, int row) {
      const std::string bytes = paint(column, row, mode);
      // Each frame must reach the view, because the shadow already counts it as shown; a frame
      // dropped here would make the later ones wrong.
      VIEW_FEED(view, bytes.data(), bytes.size());
      EXPECT_TRUE(mirrors(view, screen, column, row, c.colours == COLOURS_BBS));
      return bytes.size();
    };
    text();
    show(5, 5);
    fill(screen, ' ', 0x07);
    const size_t clear = show(1, 1);
    EXPECT_LE(clear, c.clear_at_most);
    set_cell(screen, 1, 1, 'k', 0x07);
    // One byte is enough only if the clear left the terminal at attribute 0x07 with the cursor on
    // the cell, and if writing the character itself carries the cursor to column 2.
    EXPECT_EQ(show(2, 1), 1u);  // the echo

    text();
    // Leaves the cursor on the bottom row, from where a line feed can scroll a 25-row terminal
    // without a move first.
    show(80, 25);
    // Moves rows 2-25 up by one. Source and target overlap, so this must be memmove and not
    // memcpy.
    std::memmove(screen, screen + SCREEN_WIDTH * 2, SCREEN_LENGTH - SCREEN_WIDTH * 2);
    for (int col = 1; col <= SCREEN_WIDTH; ++col) set_cell(screen, col, SCREEN_DEPTH, ' ', 0x07);
    const size_t scroll = show(1, 25);
    EXPECT_LE(scroll, c.scroll_at_most);
    set_cell(screen, 1, 25, 'k', 0x07);
    EXPECT_EQ(show(2, 25), 1u);
    if (!c.erase) {
      EXPECT_GT(clear, 2000u);  // every blank sent
    }
    VIEW_CLOSE(view);
  }
}

// A screen cleared to blanks: erased from home where the cursor is bound
// there (ED 0, which the PC's ANSI driver lacks, so never to a door's
// caller, though a local ANSI terminal has it), else in place (ED 2) and
// moved; the emulator shows the blank screen with the cursor where it
// belongs either way.
TEST(Painter, ClearedScreenTakesTheShorterErase) {
  const struct {
    PAINT_COLOURS colours;
    bool door;
    int from_column, from_row, to_column, to_row;
    const char* bytes;  // the whole paint of the cleared screen
  } cases[] = {
      {COLOURS_XTERM, false, 5, 5, 1, 1, "\x1b[H\x1b[J"},
      {COLOURS_XTERM, false, 21, 12, 1, 1, "\x1b[H\x1b[J"},
      {COLOURS_XTERM, false, 9, 1, 1, 1, "\r\x1b[J"},
      {COLOURS_XTERM, false, 1, 1, 1, 1, "\x1b[J"},
      {COLOURS_XTERM, false, 1, 1, 30, 7, "\x1b[J\x1b[7;30H"},
      {COLOURS_XTERM, false, 5, 5, 30, 7, "\x1b[2J\x1b[7;30H"},
      {COLOURS_XTERM, false, 30, 7, 30, 7, "\x1b[2J"},
      {COLOURS_BBS, true, 5, 5, 1, 1, "\x1b[2J\x1b[H"},
      {COLOURS_BBS, true, 1, 1, 1, 1, "\x1b[2J"},
      // TERM=ansi outside a door: as short as the terminal's own clear.
      {COLOURS_BBS, false, 5, 5, 1, 1, "\x1b[H\x1b[J"},
      {COLOURS_BBS, false, 5, 5, 30, 7, "\x1b[2J\x1b[7;30H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + (c.door ? " door" : "") + ": from " + std::to_string(c.from_column) +
                 "," + std::to_string(c.from_row) + " to " + std::to_string(c.to_column) + "," +
                 std::to_string(c.to_row));
    PAINTMODE mode{false, c.colours};
    mode.ERASE_IN_COLOUR = true;
    mode.ED2_ONLY = c.door;
    mode.ROWS = SCREEN_DEPTH;
    mode.REST_ATTR = 0x07;
    TERMVIEW view;
    VIEW_OPEN(view, SCREEN_WIDTH, SCREEN_DEPTH);
    PAINT_FORGET(shadow);
    for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell)
      set_cell(screen, cell % SCREEN_WIDTH + 1, cell / SCREEN_WIDTH + 1, static_cast<unsigned char>('a' + cell % 26),
               0x07);
    const std::string first = paint(c.from_column, c.from_row, mode);
    VIEW_FEED(view, first.data(), first.size());
    fill(screen, ' ', 0x07);
    const std::string cleared = paint(c.to_column, c.to_row, mode);
    VIEW_FEED(view, cleared.data(), cleared.size());
    EXPECT_EQ(cleared, c.bytes);
    EXPECT_TRUE(mirrors(view, screen, c.to_column, c.to_row, c.colours == COLOURS_BBS));
    VIEW_CLOSE(view);
  }
}
