// Build tool: turns members.txt (UTF-8, one line of the member list per line)
// into members.cpp, the member_list array in code page 437 bytes.
// Only the characters in its table are accepted; anything else stops the
// build with the place and code point of the offending character.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int LINE_COUNT = 49;

struct mapping {
  uint32_t code_point;
  uint8_t byte;
};

// Printable ASCII maps to itself; these are the other characters the list uses.
// appgen has a code page 437 table of its own: the two programs share no code.
constexpr mapping TABLE[] = {
    {0x250C, 218}, {0x2500, 196}, {0x2510, 191}, {0x2502, 179}, {0x251C, 195}, {0x2524, 180},
    {0x2514, 192}, {0x2518, 217}, {0x25BA, 16},  {0x25C4, 17},  {0x25A0, 254}, {0x2592, 177},
    {0x00B7, 250}, {0x00BB, 175}, {0x00AB, 174}, {0x2320, 244}, {0x2321, 245},
};

bool to_cp437(uint32_t cp, uint8_t& out) {
  if (cp >= 0x20 && cp <= 0x7E) {
    out = static_cast<uint8_t>(cp);
    return true;
  }
  for (const mapping& m : TABLE) {
    if (m.code_point == cp) {
      out = m.byte;
      return true;
    }
  }
  return false;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when malformed.
size_t decode_utf8(const std::string& text, size_t i, uint32_t& cp) {
  const auto lead = static_cast<uint8_t>(text[i]);
  size_t len = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    cp = lead & 0x1F;
    len = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    cp = lead & 0x0F;
    len = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    cp = lead & 0x07;
    len = 4;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto cont = static_cast<uint8_t>(text[i + k]);
    if ((cont & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cont & 0x3F);
  }
  return len;
}

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  std::cerr << where << ": error: " << what << "\n";
  std::exit(1);
}

// A C++ string literal of the bytes; octal escapes stop after three digits,
// so a following digit can never join them.
std::string literal(const std::vector<uint8_t>& bytes) {
  std::string out = "\"";
  for (uint8_t b : bytes) {
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b >= 0x20 && b <= 0x7E) {
      out += static_cast<char>(b);
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", b);
      out += esc;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: members_gen members.txt members.cpp\n";
    return 2;
  }
  const std::string in_name = argv[1];
  std::ifstream in(in_name, std::ios::binary);
  if (!in) fail(in_name, "cannot read the file");
  std::stringstream whole;
  whole << in.rdbuf();
  std::string text = whole.str();
  if (text.empty() || text.back() != '\n') fail(in_name, "the last line must end with a line break");
  text.pop_back();

  std::vector<std::vector<uint8_t>> lines(1);
  size_t line_no = 1, column = 1;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      lines.emplace_back();
      ++line_no;
      column = 1;
      ++i;
      continue;
    }
    const std::string where = in_name + ":" + std::to_string(line_no) + ":" + std::to_string(column);
    uint32_t cp = 0;
    const size_t len = decode_utf8(text, i, cp);
    if (len == 0) fail(where, "not valid UTF-8");
    uint8_t byte = 0;
    if (!to_cp437(cp, byte)) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
      fail(where, std::string("character ") + name + " is not one the member list may use");
    }
    lines.back().push_back(byte);
    i += len;
    ++column;
  }
  if (lines.size() != LINE_COUNT) {
    fail(in_name, "holds " + std::to_string(lines.size()) + " lines, the member list has " +
                      std::to_string(LINE_COUNT) + " (the last one empty)");
  }

  std::ofstream out(argv[2], std::ios::binary);
  if (!out) fail(argv[2], "cannot write the file");
  out << "// Generated from members.txt by members_gen; edit that file instead.\n"
         "#include \"intro.h\"\n\n"
         "const char* const member_list[MEMBER_LINES] = {\n";
  for (const auto& line : lines) out << "    " << literal(line) << ",\n";
  out << "};\n";
  out.close();
  if (!out) fail(argv[2], "cannot write the file");
  return 0;
}
