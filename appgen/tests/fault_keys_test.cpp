// Seeded random keyboards against the whole program on the in-memory
// console: key codes straight into the console, and byte streams through the
// terminal's key decoder. Whatever is typed, every run ends normally, every
// answer stays within the line input's 126 characters, and the file that
// comes out has its layout's shape.
#include <algorithm>
#include <cstring>
#include <random>

#include "backend.h"
#include "cp437.h"
#include "fields.h"
#include "keys.h"
#include "logic_test_support.h"
#include "screens.h"

namespace {

using RANDOM = std::mt19937;

int pick(RANDOM& random, int low, int high) {  // inclusive
  return std::uniform_int_distribution<int>(low, high)(random);
}

// ---- key codes as the console sees them ----

// Any key but Enter and the break: printable, upper half, control, extended.
int random_key(RANDOM& random) {
  const int kind = pick(random, 0, 99);
  if (kind < 55) return pick(random, 32, 126);
  if (kind < 70) return pick(random, 127, 255);
  if (kind < 88) {
    int control;
    do control = pick(random, 0, 31);
    while (control == 13);
    return control;  // Backspace, Esc, Ctrl-A, -D, -F, -S among them
  }
  return KEY_EXTENDED + pick(random, 0, 255);
}

std::vector<int> random_line(RANDOM& random) {
  std::vector<int> keys;
  const int length = pick(random, 0, 9) == 0 ? pick(random, 127, 3000) : pick(random, 0, 24);
  const bool paste = length > 126 && pick(random, 0, 1) == 0;  // printable only, as pasted text
  for (int i = 0; i < length; ++i) keys.push_back(paste ? pick(random, 32, 126) : random_key(random));
  keys.push_back(13);
  return keys;
}

// ---- bytes as a terminal sends them ----

void append_utf8(std::string& bytes, char32_t c) {
  char utf8[4];
  bytes.append(utf8, static_cast<size_t>(UTF8_ENCODE(c, utf8)));
}

const char* const SEQUENCES[] = {
    "\x1b[A", "\x1b[B", "\x1b[1;5C", "\x1bOP", "\x1bOS", "\x1b[15~", "\x1b[24;2~", "\x1b[[A", "\x1bOq",
    "\x1b[200~", "\x1b[?1;2c", "\x1b[", "\x1bO", "\x1b", "\x1b[99999999999;77777777777H", "\x1bx"};
const char* const BROKEN_UTF8[] = {"\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xE2\x96", "\xE2", "\xF0\x9F\x98",
                                   "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5", "\xFE", "\xFF", "\xE2\x96\x88\x88"};

// Anything a terminal may send but Ctrl-C (byte 3) and a line end.
void random_bytes(RANDOM& random, std::string& bytes) {
  const int kind = pick(random, 0, 99);
  if (kind < 45) {
    bytes += static_cast<char>(pick(random, 32, 126));
  } else if (kind < 60) {
    append_utf8(bytes, CP437_UNICODE[pick(random, 1, 255)]);
  } else if (kind < 65) {
    append_utf8(bytes, static_cast<char32_t>(pick(random, 0x100, 0x10FFFF)));  // most have no byte
  } else if (kind < 75) {
    bytes += BROKEN_UTF8[pick(random, 0, std::size(BROKEN_UTF8) - 1)];
  } else if (kind < 87) {
    bytes += SEQUENCES[pick(random, 0, std::size(SEQUENCES) - 1)];
  } else {
    int control;
    do control = pick(random, 0, 31);
    while (control == 3 || control == '\r' || control == '\n');
    bytes += static_cast<char>(pick(random, 0, 9) == 0 ? 127 : control);
  }
}

std::string random_byte_line(RANDOM& random) {
  std::string bytes;
  const int parts = pick(random, 0, 9) == 0 ? pick(random, 150, 3000) : pick(random, 0, 20);
  for (int i = 0; i < parts; ++i) random_bytes(random, bytes);
  const char* const ENDS[] = {"\r", "\n", "\r\n"};
  bytes += ENDS[pick(random, 0, 2)];
  return bytes;
}

// Bytes to keys as the terminal backend does, with a pause (the Esc timeout)
// now and then where a lone Esc waits.
std::vector<int> decode(RANDOM& random, const std::string& bytes) {
  KEYDECODER decoder;
  DECODE_START(decoder, false);
  std::vector<int> keys;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (DECODE_WANTS_TIMEOUT(decoder) && pick(random, 0, 3) == 0) DECODE_PAUSE(decoder, keys);
    DECODE_FEED(decoder, std::string_view(bytes).substr(at, 1), keys);
  }
  DECODE_PAUSE(decoder, keys);
  return keys;
}

// ---- a run ----

// Random typing at the title, the selection and the first forty fields; then
// a tail that passes any field in at most two lines (y or n for a yes/no
// field, "5" for a range), Esc (Ctrl-A as bytes) first to throw away what the
// line already holds.
std::vector<int> script(RANDOM& random, const EXPECTED_KIND& kind, bool through_decoder) {
  std::string bytes;
  std::vector<int> keys;
  auto line = [&](const std::string& text) {
    if (through_decoder)
      bytes += "\x01" + text + "\r";  // Ctrl-A: an Esc right before a letter would be Alt with it
    else
      for (int key : {27, static_cast<int>(static_cast<unsigned char>(text[0])), 13}) keys.push_back(key);
  };
  auto junk = [&] {
    if (through_decoder) {
      bytes += random_byte_line(random);
    } else {
      const std::vector<int> typed = random_line(random);
      keys.insert(keys.end(), typed.begin(), typed.end());
    }
  };
  if (through_decoder)
    random_bytes(random, bytes);
  else
    keys.push_back(random_key(random));  // the title's key
  for (int i = pick(random, 0, 3); i > 0; --i) junk();
  line(kind.choice);
  for (int i = 0; i < 40; ++i) junk();
  for (int i = 0; i < 40; ++i) {
    line(pick(random, 0, 1) ? "y" : "n");
    line("5");
  }
  return through_decoder ? decode(random, bytes) : keys;
}

// Length of the typed text in a file line: what follows the label, less the
// years suffix where the layout puts one.
int typed_length(const std::string& line) {
  const size_t label = line.find(": ");
  if (label == std::string::npos) return static_cast<int>(line.size());
  int length = static_cast<int>(line.size() - label - 2);
  if (line.rfind("ANSi experience: ", 0) == 0 || line.rfind("VGA experience: ", 0) == 0 ||
      line.rfind("Programming experience: ", 0) == 0)
    length -= 6;
  return length;
}

void check_file(const EXPECTED_KIND& kind) {
  const char* name = kind.file;
  const std::string text = READ_FILE(name);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "CR without LF at byte " << i;
      ++i;
    } else {
      ASSERT_GE(byte, 32) << "control byte " << int{byte} << " at " << i;
    }
  }
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const std::vector<std::string> lines = FILE_LINES(name);
  ASSERT_EQ(lines.size(), FILE_LINE_COUNT(kind));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 255u) << "line " << i + 1;
    if (lines[i].rfind("----------", 0) == 0) continue;
    // The last four lines are the raw reasons: the whole line was typed.
    const int typed = i + 4 >= lines.size() ? static_cast<int>(lines[i].size()) : typed_length(lines[i]);
    EXPECT_LE(typed, CONSOLE_LINE_MAX) << "line " << i + 1 << ": " << lines[i];
  }
}

struct RandomKeys : LogicTest {
  void run_all(bool through_decoder) {
    for (const EXPECTED_KIND& kind : EXPECTED_KINDS)
      for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(std::string(kind.file) + " seed " + std::to_string(seed));
        MEMORY_RESET();
        RESET_ANSWERS();
        for (const EXPECTED_KIND& any : EXPECTED_KINDS) std::filesystem::remove(any.file);
        RANDOM random(seed * 7919 + static_cast<unsigned>(kind.choice[0]) * 31 + (through_decoder ? 1 : 0));
        const std::vector<int> keys = script(random, kind, through_decoder);
        for (int key : keys) {
          ASSERT_NE(key, KEY_BREAK);
          MEMORY_KEY(key);
        }
        ASSERT_EQ(RUN_PROGRAM(""), 0);
        ASSERT_GT(MEMORY_KEYS_LEFT(), 0);  // ended by the form, not by running out of keys
        EXPECT_EQ(MEMORY_STALE_WAITS(), 0);
        EXPECT_FALSE(MEMORY_SIGNALS_HELD());
        EXPECT_LE(CHOICE.LENGTH, CONSOLE_LINE_MAX);
        for (const ANSWER* reason : {&OTHER1, &OTHER2, &OTHER3, &OTHER4}) EXPECT_LE(reason->LENGTH, CONSOLE_LINE_MAX);
        const std::string choice = TEXT(CHOICE);
        ASSERT_TRUE(choice.size() == 1 && choice[0] >= '1' && choice[0] <= '4') << choice;
        int files = 0;
        for (const EXPECTED_KIND& written : EXPECTED_KINDS) {
          if (!FILE_EXISTS(written.file)) continue;
          ++files;
          EXPECT_EQ(choice, written.choice);
          check_file(written);
        }
        // Random typing at the menu may choose another kind, or leave.
        EXPECT_EQ(files, choice == "4" ? 0 : 1);
        if (choice != "4") {
          EXPECT_TRUE(SCREEN_IS(FINALSCREEN));
        }
      }
  }
};

TEST_F(RandomKeys, KeyCodesThroughEveryForm) { run_all(false); }
TEST_F(RandomKeys, TerminalBytesThroughTheDecoderAndEveryForm) { run_all(true); }

// The decoder on its own: only keys the console knows come out, never a
// break without Ctrl-C, at most KEYS_PER_BYTE per byte, and whatever state a
// stream leaves it in, a cursor key afterwards comes out whole.
TEST(RandomDecoder, StreamsGiveOnlyKnownKeysAndResynchronise) {
  for (bool raw437 : {false, true})
    for (unsigned seed = 1; seed <= 200; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (raw437 ? " raw" : " utf-8"));
      RANDOM random(seed);
      std::string bytes;
      for (int i = pick(random, 0, 400); i > 0; --i) {
        if (pick(random, 0, 20) == 0)
          bytes += static_cast<char>(pick(random, 0, 255));  // any byte at all, Ctrl-C too
        else
          random_bytes(random, bytes);
      }
      KEYDECODER decoder;
      DECODE_START(decoder, raw437);
      int breaks = 0;
      for (size_t at = 0; at < bytes.size(); ++at) {
        const char byte = bytes[at];
        std::vector<int> out;
        DECODE_FEED(decoder, std::string_view(bytes).substr(at, 1), out);
        ASSERT_LE(out.size(), size_t{KEYS_PER_BYTE});
        for (int key : out) {
          ASSERT_TRUE((key >= 0 && key <= 255) || (key >= KEY_EXTENDED && key < KEY_EXTENDED + 256) ||
                      key == KEY_BREAK)
              << key;
          if (key == KEY_BREAK) {
            ASSERT_EQ(byte, 3);
            ++breaks;
          }
          if (key == 3) FAIL() << "Ctrl-C came out as a character";
        }
      }
      EXPECT_LE(breaks, static_cast<int>(std::count(bytes.begin(), bytes.end(), '\x03')));
      std::vector<int> after;
      DECODE_FEED(decoder, "\x1b[Aq", after);
      ASSERT_GE(after.size(), 2u);
      EXPECT_EQ(after[after.size() - 2], KEY_EXTENDED + 72);
      EXPECT_EQ(after.back(), 'q');
      EXPECT_FALSE(DECODE_WANTS_TIMEOUT(decoder));
    }
}

// A paste of thousands of characters comes through one key per character.
TEST(RandomDecoder, LongPastesArriveWhole) {
  RANDOM random(42);
  for (bool raw437 : {false, true}) {
    std::string bytes;
    std::vector<int> wanted;
    for (int i = 0; i < 5000; ++i) {
      const int code = pick(random, 0, 3) == 0 ? pick(random, 128, 255) : pick(random, 32, 126);
      wanted.push_back(code);
      if (raw437 || code < 128)
        bytes += static_cast<char>(code);
      else
        append_utf8(bytes, CP437_UNICODE[code]);
    }
    KEYDECODER decoder;
    DECODE_START(decoder, raw437);
    std::vector<int> keys;
    DECODE_FEED(decoder, bytes, keys);
    EXPECT_EQ(keys, wanted) << (raw437 ? "raw" : "utf-8");
  }
}

}  // namespace
