// The program's run from the title screen to its end, its file faults and the
// text file output underneath, on the in-memory console.
#include <sys/stat.h>

#include <cstring>

#include "backend.h"
#include "fs.h"
#include "logic_test_support.h"
#include "screens.h"

namespace {

using FlowTest = LogicTest;

void REMOVE_APP_FILES() {
  for (const EXPECTED_KIND& kind : EXPECTED_KINDS) std::filesystem::remove(kind.file);
}

int APP_FILE_COUNT() {
  int count = 0;
  for (const EXPECTED_KIND& kind : EXPECTED_KINDS) count += FILE_EXISTS(kind.file);
  return count;
}

bool SCREEN_IS(const unsigned char* image) { return std::memcmp(MEMORY_SHOWN().screen, image, SCREEN_LENGTH) == 0; }

TEST_F(FlowTest, TitleWaitsForOneKeyAtItsPlace) {
  // No key at all: the wait ends as a break would, showing where the cursor stood.
  EXPECT_EQ(RUN_PROGRAM(""), 255);
  EXPECT_EQ(SCREEN_TEXT(21, 12, 2), "^C");
  EXPECT_EQ(MEMORY_SHOWN().column, 1);
  EXPECT_EQ(MEMORY_SHOWN().row, 13);
  unsigned char expected[SCREEN_LENGTH];
  std::memcpy(expected, INTROSCREEN, SCREEN_LENGTH);
  std::memcpy(expected + (11 * 80 + 20) * 2, SCREEN + (11 * 80 + 20) * 2, 4);
  EXPECT_EQ(std::memcmp(SCREEN, expected, SCREEN_LENGTH), 0);
  EXPECT_TRUE(MEMORY_READ_POSITIONS().empty());
}

TEST_F(FlowTest, ExtendedKeyOnTheTitleLeavesTheSelectionBoxEmpty) {
  MEMORY_KEY(KEY_EXTENDED + 0x3B);
  EXPECT_EQ(RUN_PROGRAM(TYPED({"4"})), 0);
  EXPECT_EQ(MEMORY_READ_POSITIONS(), (POSITIONS{{45, 20}}));
  EXPECT_EQ(TEXT(CHOICE), "4");
  EXPECT_EQ(MEMORY_STALE_WAITS(), 0);
}

TEST_F(FlowTest, RejectedSelectionsRedrawTheMenu) {
  // "1xyz" reaches past the two cells the break's "^C" covers, so the redraw shows.
  for (const char* rejected : {"", "0", "5", "11", "1x", "4x", " 1", "1xyz"}) {
    SCOPED_TRACE(std::string("selection \"") + rejected + "\"");
    MEMORY_RESET();
    MEMORY_KEYS(" ");
    EXPECT_EQ(RUN_PROGRAM(TYPED({rejected})), 255);  // keys run out at the second read
    EXPECT_EQ(MEMORY_READ_POSITIONS(), (POSITIONS{{45, 20}, {45, 20}}));
    unsigned char expected[SCREEN_LENGTH];
    std::memcpy(expected, SELECTSCREEN, SCREEN_LENGTH);
    std::memcpy(expected + (19 * 80 + 44) * 2, SCREEN + (19 * 80 + 44) * 2, 4);
    EXPECT_EQ(std::memcmp(SCREEN, expected, SCREEN_LENGTH), 0);
    EXPECT_EQ(SCREEN_TEXT(45, 20, 2), "^C");
    EXPECT_EQ(APP_FILE_COUNT(), 0);
  }
}

TEST_F(FlowTest, ExitAnswerSaysGoodbyeAndWritesNothing) {
  MEMORY_KEYS(" ");
  EXPECT_EQ(RUN_PROGRAM(TYPED({"", "5", "4"})), 0);
  EXPECT_EQ(MEMORY_READ_POSITIONS().size(), 3u);
  std::string message = "What!? You're not going to apply!? Oh well...";
  EXPECT_EQ(MEMORY_ROW(1), message + std::string(80 - message.size(), ' '));
  for (int row = 2; row <= 25; row++) EXPECT_EQ(MEMORY_ROW(row), std::string(80, ' ')) << row;
  EXPECT_EQ(MEMORY_ATTR(1, 1), TEXTATTR);
  EXPECT_EQ(MEMORY_SHOWN().column, 1);
  EXPECT_EQ(MEMORY_SHOWN().row, 2);
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(FlowTest, EachKindWritesItsFileAndShowsTheClosingScreen) {
  for (const EXPECTED_KIND& kind : EXPECTED_KINDS) {
    SCOPED_TRACE(kind.file);
    MEMORY_RESET();
    REMOVE_APP_FILES();
    MEMORY_KEYS(" ");
    EXPECT_EQ(RUN_PROGRAM(TYPED({kind.choice}) + TYPED(EMPTY_FORM(kind))), 0);
    EXPECT_EQ(MEMORY_KEYS_LEFT(), 0);
    std::vector<std::string> lines = FILE_LINES(kind.file);
    ASSERT_EQ(lines.size(), kind.lines);
    EXPECT_EQ(lines[0], kind.title);
    EXPECT_EQ(APP_FILE_COUNT(), 1);
    EXPECT_TRUE(SCREEN_IS(FINALSCREEN));
    EXPECT_EQ(MEMORY_SHOWN().column, 1);
    EXPECT_EQ(MEMORY_SHOWN().row, kind.final_row);
    EXPECT_FALSE(MEMORY_SIGNALS_HELD());
    EXPECT_EQ(MEMORY_STALE_WAITS(), 0);
  }
}

TEST_F(FlowTest, BreakAtTheThirdFieldLeavesAnEarlierFileAlone) {
  for (const EXPECTED_KIND& kind : EXPECTED_KINDS) {
    SCOPED_TRACE(kind.file);
    MEMORY_RESET();
    REMOVE_APP_FILES();
    WRITE_FILE(kind.file, "an earlier application\r\n");
    MEMORY_KEYS(" " + TYPED({kind.choice, "Handle", "Name"}) + "55");
    MEMORY_KEY(KEY_BREAK);
    MEMORY_KEYS(TYPED({"never read"}));
    EXPECT_EQ(RUN_PROGRAM(""), 255);
    EXPECT_EQ(MEMORY_READ_POSITIONS().back(), std::make_pair(10, 6));
    EXPECT_EQ(SCREEN_TEXT(10, 6, 4), "55^C");
    EXPECT_EQ(MEMORY_SHOWN().column, 1);
    EXPECT_EQ(MEMORY_SHOWN().row, 7);
    EXPECT_EQ(READ_FILE(kind.file), "an earlier application\r\n");
    EXPECT_EQ(APP_FILE_COUNT(), 1);
  }
}

// A courier application that cannot be written: the form is filled in to the
// end, then the report stands where the closing screen would have come.
void EXPECT_FAULT(int status, const std::string& report) {
  std::vector<std::string> answers = EMPTY_COURIER();
  answers[0] = "Ace";
  MEMORY_KEYS(" ");
  EXPECT_EQ(RUN_PROGRAM(TYPED({"2"}) + TYPED(answers)), status);
  EXPECT_EQ(MEMORY_READ_POSITIONS().size(), 1 + answers.size());
  EXPECT_EQ(MEMORY_ROW(24).substr(0, report.size()), report);
  EXPECT_EQ(MEMORY_SHOWN().column, 1);
  EXPECT_EQ(MEMORY_SHOWN().row, 25);
  EXPECT_EQ(SCREEN_TEXT(11, 4, 3), "Ace");  // the form's screen stays
  EXPECT_FALSE(SCREEN_IS(FINALSCREEN));
}

TEST_F(FlowTest, DirectoryInTheWayFailsTheOpen) {
  std::filesystem::create_directory("courier.app");
  EXPECT_FAULT(21, "Runtime error 021 at open courier.app.");
  EXPECT_TRUE(std::filesystem::is_directory("courier.app"));
}

TEST_F(FlowTest, FullDiskFailsTheWrite) {
  std::filesystem::create_symlink("/dev/full", "courier.app");
  EXPECT_FAULT(101, "Runtime error 101 at write courier.app.");
}

TEST_F(FlowTest, UnwritableDirectoryFailsTheOpen) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into any directory";
  chmod(".", 0555);
  EXPECT_FAULT(13, "Runtime error 013 at open courier.app.");
  EXPECT_FALSE(FILE_EXISTS("courier.app"));
}

TEST_F(FlowTest, TextFileBuffersOneHundredAndTwentyEightBytes) {
  WRITE_FILE("t.txt", std::string(1000, 'z'));
  TEXTFILE file;
  REWRITE(file, "t.txt");
  ASSERT_EQ(IORESULT, 0);
  EXPECT_EQ(std::filesystem::file_size("t.txt"), 0u);
  for (int i = 0; i < TEXTFILE_BUFFER - 1; i++) WRITECHAR(file, static_cast<unsigned char>(i));
  EXPECT_EQ(std::filesystem::file_size("t.txt"), 0u);
  WRITECHAR(file, 0xFF);
  EXPECT_EQ(IORESULT, 0);
  EXPECT_EQ(std::filesystem::file_size("t.txt"), 128u);
  WRITELINEEND(file);
  EXPECT_EQ(std::filesystem::file_size("t.txt"), 128u);
  CLOSE(file);
  EXPECT_EQ(IORESULT, 0);
  std::string text = READ_FILE("t.txt");
  ASSERT_EQ(text.size(), 130u);
  EXPECT_EQ(static_cast<unsigned char>(text[127]), 0xFF);
  EXPECT_EQ(text.substr(128), "\r\n");
}

TEST_F(FlowTest, FsWritesACopyThenTheLineEnd) {
  OPEN_APPLICATION("artist.app");
  ANSWER line = LITERAL("Modem: 9600 ");
  FS(line);
  LINE_END();
  FS(LITERAL(""));
  CLOSE_APPLICATION();
  EXPECT_EQ(TEXT(line), "Modem: 9600 ");
  EXPECT_EQ(READ_FILE("artist.app"), "Modem: 9600 \r\n\r\n\r\n");
}

}  // namespace
