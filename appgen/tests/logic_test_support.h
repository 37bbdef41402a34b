// Shared by the logic tests: a fresh console, empty answers and an empty
// temporary directory as the working directory for every test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "answers.h"
#include "console.h"
#include "cp437.h"
#include "differs.h"
#include "flow.h"
#include "form_scripts.h"
#include "memory.h"
#include "test_support.h"

using POSITIONS = std::vector<std::pair<int, int>>;

inline constexpr int RETURNED = -1;  // the procedure returned instead of ending the program

inline std::string TEXT(const ANSWER& answer) {
  return std::string(reinterpret_cast<const char*>(answer.TEXT), answer.LENGTH);
}

// Typed lines: each followed by Enter.
inline std::string TYPED(std::initializer_list<std::string_view> lines) {
  std::string keys;
  for (std::string_view line : lines) (keys += line) += '\r';
  return keys;
}

inline std::string TYPED(const std::vector<std::string>& lines) {
  std::string keys;
  for (const std::string& line : lines) (keys += line) += '\r';
  return keys;
}

// Runs a procedure of the program to its return or its end.
template <typename PROCEDURE>
int RUN(PROCEDURE procedure) {
  try {
    procedure();
    return RETURNED;
  } catch (const PROGRAM_END& end) {
    return end.STATUS;
  }
}

// The whole program as its main runs it.
inline int RUN_PROGRAM(std::string_view keys) {
  MEMORY_KEYS(keys);
  return RUN([] {
    CONSOLE_START();
    APPGEN();
    HALT(0);
  });
}

inline constexpr int KEYS_RAN_OUT = -2;  // a scripted run ended by its keys running out

// A scripted run that ran out of keys fails as that, naming how far it got,
// not as a break (255): the form asked for more than the script holds.
inline int UNLESS_KEYS_RAN_OUT(int status, size_t lines_read_before) {
  if (status != 255 || MEMORY_KEYS_LEFT() > 0) return status;
  const std::vector<std::pair<int, int>>& read = MEMORY_READ_POSITIONS();
  const size_t fields = read.size() > lines_read_before ? read.size() - lines_read_before - 1 : 0;
  ADD_FAILURE() << "keys ran out after " << fields << " fields; the next is asked at column "
                << (read.empty() ? 0 : read.back().first) << ", row " << (read.empty() ? 0 : read.back().second);
  return KEYS_RAN_OUT;
}

// The whole program through the given kind with the given answers.
inline int APPLY(const char* choice, const std::vector<std::string>& answers) {
  MEMORY_KEYS(" ");
  return UNLESS_KEYS_RAN_OUT(RUN_PROGRAM(TYPED({choice}) + TYPED(answers)), 1);
}

// One form on its own with the given answers: RETURNED when it took them all.
template <typename PROCEDURE>
int FILL(PROCEDURE form, const std::vector<std::string>& answers) {
  MEMORY_KEYS(TYPED(answers));
  return UNLESS_KEYS_RAN_OUT(RUN(form), 0);
}

inline bool FILE_EXISTS(const char* name) { return std::filesystem::exists(std::filesystem::symlink_status(name)); }

inline void WRITE_FILE(const char* name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// The file's lines; a line not ended by CR LF is returned with a marker.
inline std::vector<std::string> FILE_LINES(const char* name) {
  std::string text = READ_FILE(name);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

inline std::string SCREEN_TEXT(int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; i++) text += static_cast<char>(MEMORY_CHAR(column + i, row));
  return text;
}

class LogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MEMORY_RESET();
    RESET_ANSWERS();
    KEPYRAPP.FD = -1;
    KEPYRAPP.USED = 0;
    home = std::filesystem::current_path();
    char name[] = "/tmp/appgen-logic-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory = name;
    std::filesystem::current_path(directory);
  }

  void TearDown() override {
    if (KEPYRAPP.FD >= 0) close(KEPYRAPP.FD);  // left open by a stopped program
    KEPYRAPP.FD = -1;
    std::filesystem::current_path(home);
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(directory);
  }

  std::filesystem::path home, directory;
};

// Keys that take each form through with every free-text answer empty and
// every range answer at its lowest, every position declined.
inline std::vector<std::string> EMPTY_FORM(const EXPECTED_KIND& kind) { return LEAST_ANSWERS(FORM_DATA_OF(kind.choice)); }
inline std::vector<std::string> EMPTY_ARTIST() { return LEAST_ANSWERS(ARTIST_DATA()); }
inline std::vector<std::string> EMPTY_COURIER() { return LEAST_ANSWERS(COURIER_DATA()); }

// The lines of the kind's file with the letters as they stand (after a
// reset: every position declined).
inline size_t FILE_LINE_COUNT(const EXPECTED_KIND& kind) { return LAYOUT_LINES(FORM_DATA_OF(kind.choice).layout); }

// Display memory against a screen image: the first cell that differs, with
// the image's row and the shown row.
inline ::testing::AssertionResult SCREEN_IS(const unsigned char* image) {
  const unsigned char* shown = MEMORY_SHOWN().SCREEN_CELLS;
  for (int cell = 0; cell < SCREEN_LENGTH / 2; ++cell) {
    if (shown[2 * cell] == image[2 * cell] && shown[2 * cell + 1] == image[2 * cell + 1]) continue;
    const int row = cell / 80;
    std::string expected_row, shown_row;
    for (int column = 0; column < 80; ++column) {
      char utf8[4];
      expected_row.append(utf8, static_cast<size_t>(CP437_UTF8(image[2 * (row * 80 + column)], utf8)));
      shown_row.append(utf8, static_cast<size_t>(CP437_UTF8(shown[2 * (row * 80 + column)], utf8)));
    }
    char attributes[64];
    std::snprintf(attributes, sizeof attributes, "expected character %02X attribute %02X, shown %02X %02X",
                  image[2 * cell], image[2 * cell + 1], shown[2 * cell], shown[2 * cell + 1]);
    return ::testing::AssertionFailure() << "first difference at column " << cell % 80 + 1 << ", row " << row + 1
                                         << " (" << attributes << ")\n  expected row: " << expected_row
                                         << "\n     shown row: " << shown_row;
  }
  return ::testing::AssertionSuccess();
}
