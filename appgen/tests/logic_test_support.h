// Shared by the logic tests: a fresh console, empty answers and an empty
// temporary directory as the working directory for every test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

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
#include "flow.h"
#include "memory.h"
#include "test_support.h"

using POSITIONS = std::vector<std::pair<int, int>>;

inline constexpr int RETURNED = -1;  // the procedure returned instead of ending the program

inline void RESET_ANSWERS() {
  for (ANSWER* answer :
       {&HANDLE, &NAME, &VOICE, &DATA, &LOCATION, &MODEM, &YRSBBS, &YRSCOMP, &YRSANSI, &ANSIGROUP,
        &YRSVGA, &VGAGROUP, &YRSPROGRAM, &LANG, &LOADERGROUP, &BBSREF1, &BBSREF2, &BBSREF3, &BBSREF4,
        &BBSREF5, &SYSOP1, &SYSOP2, &SYSOP3, &SYSOP4, &SYSOP5, &BBSNUM1, &BBSNUM2, &BBSNUM3, &BBSNUM4,
        &BBSNUM5, &GROUPAFF, &USER1, &USER2, &USER3, &USER4, &USER5, &USER6, &USER7, &USER8, &USER9,
        &USER10, &BBSNAME, &BBSNUM, &YRSUP, &MEGS, &SOFTWARE, &NETS, &USERS, &LDUSERS, &OWNCOUR,
        &OTHER1, &OTHER2, &OTHER3, &OTHER4, &CHOICE})
    answer->LENGTH = 0;
  for (unsigned char* answer : {&ANSI, &VGA, &LOADER, &GROUP1, &GROUP2, &GROUP3}) *answer = 0;
}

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

// The whole program through the given kind with the given answers.
inline int APPLY(const char* choice, const std::vector<std::string>& answers) {
  MEMORY_KEYS(" ");
  return RUN_PROGRAM(TYPED({choice}) + TYPED(answers));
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
inline std::vector<std::string> REPEAT(size_t count, const std::string& line) {
  return std::vector<std::string>(count, line);
}

inline std::vector<std::string> JOIN(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const std::vector<std::string>& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

inline std::vector<std::string> EMPTY_ARTIST() {
  return JOIN({REPEAT(6, ""), {"0", "0", "n", "n", "n"}, REPEAT(6, ""), REPEAT(4, "")});
}

inline std::vector<std::string> EMPTY_COURIER() {
  return JOIN({REPEAT(7, ""), {"0", "0"}, REPEAT(5, ""), REPEAT(15, ""), REPEAT(4, "")});
}

inline std::vector<std::string> EMPTY_DISTSITE() {
  return JOIN({REPEAT(6, ""), {"0", "0", "", "", "0", "0", "", "", "", "0", "0"}, REPEAT(11, ""),
               REPEAT(4, "")});
}

inline std::vector<std::string> EMPTY_FORM(const EXPECTED_KIND& kind) {
  const std::string choice = kind.choice;
  return choice == "1" ? EMPTY_ARTIST() : choice == "2" ? EMPTY_COURIER() : EMPTY_DISTSITE();
}
