// The program's run from the title screen to its end, its file faults and the
// text file output underneath, on the in-memory console.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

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

TEST_F(FlowTest, TitleWaitsForOneKeyAtItsPlace) {
  // No key at all: the wait ends as a break would, showing where the cursor stood.
  EXPECT_EQ(RUN_PROGRAM(""), 255);
  EXPECT_EQ(SCREEN_TEXT(21, 12, 2), "^C");
  EXPECT_EQ(MEMORY_SHOWN().COLUMN, 1);
  EXPECT_EQ(MEMORY_SHOWN().ROW, 13);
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
  EXPECT_EQ(MEMORY_SHOWN().COLUMN, 1);
  EXPECT_EQ(MEMORY_SHOWN().ROW, 2);
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(FlowTest, EachKindWritesItsFileAndShowsTheClosingScreen) {
  for (const EXPECTED_KIND& kind : EXPECTED_KINDS) {
    SCOPED_TRACE(kind.file);
    MEMORY_RESET();
    REMOVE_APP_FILES();
    EXPECT_EQ(APPLY(kind.choice, EMPTY_FORM(kind)), 0);
    EXPECT_EQ(MEMORY_KEYS_LEFT(), 0);
    std::vector<std::string> lines = FILE_LINES(kind.file);
    ASSERT_EQ(lines.size(), FILE_LINE_COUNT(kind));
    EXPECT_EQ(lines[0], kind.title);
    EXPECT_EQ(APP_FILE_COUNT(), 1);
    EXPECT_TRUE(SCREEN_IS(FINALSCREEN));
    EXPECT_EQ(MEMORY_SHOWN().COLUMN, 1);
    EXPECT_EQ(MEMORY_SHOWN().ROW, kind.final_row);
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
    EXPECT_EQ(MEMORY_SHOWN().COLUMN, 1);
    EXPECT_EQ(MEMORY_SHOWN().ROW, 7);
    EXPECT_EQ(READ_FILE(kind.file), "an earlier application\r\n");
    EXPECT_EQ(APP_FILE_COUNT(), 1);
  }
}

// A courier application that cannot be written: the form is filled in to the
// end, then the report stands where the closing screen would have come.
void EXPECT_FAULT(int status, const std::string& report) {
  std::vector<std::string> answers = EMPTY_COURIER();
  answers[FIELD_INDEX(COURIER_DATA(), HANDLE)] = "Ace";
  EXPECT_EQ(APPLY("2", answers), status);
  EXPECT_EQ(MEMORY_READ_POSITIONS().size(), 1 + answers.size());
  EXPECT_EQ(MEMORY_ROW(24).substr(0, report.size()), report);
  EXPECT_EQ(MEMORY_SHOWN().COLUMN, 1);
  EXPECT_EQ(MEMORY_SHOWN().ROW, 25);
  EXPECT_EQ(SCREEN_TEXT(11, 4, 3), "Ace");  // the form's screen stays
  EXPECT_FALSE(SCREEN_IS(FINALSCREEN));
}

TEST_F(FlowTest, DirectoryInTheWayFailsTheOpen) {
  std::filesystem::create_directory("courier.app");
  EXPECT_FAULT(21, "Runtime error 021 at open courier.app.");
  EXPECT_TRUE(std::filesystem::is_directory("courier.app"));
}

// Root may write into any directory: as root the run goes as user 65534.
TEST_F(FlowTest, UnwritableDirectoryFailsTheOpen) {
  chmod(".", 0555);
  const bool root = geteuid() == 0;
  if (root && seteuid(65534) != 0) GTEST_SKIP() << "cannot run as user 65534 here";
  EXPECT_FAULT(13, "Runtime error 013 at open courier.app.");
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
  }
  EXPECT_FALSE(FILE_EXISTS("courier.app"));
}

// The names in the working directory, sorted.
std::vector<std::string> NAMES_HERE() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

int RUN_COURIER() {
  MEMORY_RESET();
  RESET_ANSWERS();
  return APPLY("2", EMPTY_COURIER());
}

// Whatever stands at the application file's name is replaced by the new
// file, never opened: a link's target, a FIFO's reader or a device gets
// nothing of the application, and the program never waits on them.
TEST_F(FlowTest, WhatStandsAtTheNameIsReplacedNeverOpened) {
  enum PLANT { LINK_TO_A_FILE, DANGLING_LINK, FIFO, DEVICE };
  const struct {
    const char* name;
    PLANT plant;
  } cases[] = {{"a link to someone else's file", LINK_TO_A_FILE},
               {"a link to nothing", DANGLING_LINK},
               {"a FIFO", FIFO},
               {"a character device", DEVICE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("courier.app");
    std::filesystem::remove_all("elsewhere");
    std::filesystem::create_directory("elsewhere");
    WRITE_FILE("elsewhere/victim", "not yours\r\n");
    switch (c.plant) {
      case LINK_TO_A_FILE: std::filesystem::create_symlink("elsewhere/victim", "courier.app"); break;
      case DANGLING_LINK: std::filesystem::create_symlink("elsewhere/nothing", "courier.app"); break;
      case FIFO: ASSERT_EQ(mkfifo("courier.app", 0666), 0); break;
      case DEVICE:  // the numbers of /dev/null
        if (mknod("courier.app", S_IFCHR | 0666, makedev(1, 3)) != 0) {
          std::printf("no device node can be made here: that case is left out\n");
          continue;
        }
        break;
    }
    EXPECT_EQ(RUN_COURIER(), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("courier.app")));
    const std::vector<std::string> lines = FILE_LINES("courier.app");
    ASSERT_EQ(lines.size(), FILE_LINE_COUNT(EXPECTED_KINDS[1]));
    EXPECT_EQ(lines[0], EXPECTED_KINDS[1].title);
    EXPECT_EQ(READ_FILE("elsewhere/victim"), "not yours\r\n");
    EXPECT_FALSE(FILE_EXISTS("elsewhere/nothing"));
    EXPECT_EQ(NAMES_HERE(), (std::vector<std::string>{"courier.app", "elsewhere"}));  // nothing left beside
  }
}

// An applicant's chmod stays; a new file gets 0666 less the umask.
TEST_F(FlowTest, TheNewFileKeepsTheEarlierPermissionsElseTheUmasks) {
  const struct {
    const char* name;
    int earlier;  // the earlier file's mode, -1 none
    mode_t umask_value;
    std::filesystem::perms wanted;
  } cases[] = {{"earlier file 0600", 0600, 022, std::filesystem::perms(0600)},
               {"earlier file 0664 under umask 077", 0664, 077, std::filesystem::perms(0664)},
               {"no earlier file, umask 027", -1, 027, std::filesystem::perms(0640)},
               {"no earlier file, umask 0", -1, 0, std::filesystem::perms(0666)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("courier.app");
    if (c.earlier >= 0) {
      WRITE_FILE("courier.app", "earlier\r\n");
      chmod("courier.app", static_cast<mode_t>(c.earlier));
    }
    const mode_t before = umask(c.umask_value);
    EXPECT_EQ(RUN_COURIER(), 0);
    umask(before);
    EXPECT_EQ(std::filesystem::status("courier.app").permissions(), c.wanted);
    EXPECT_EQ(FILE_LINES("courier.app").size(), FILE_LINE_COUNT(EXPECTED_KINDS[1]));
  }
}

// A file-size limit stops the writing part way: run-time error 027, the
// earlier file whole and nothing left beside it.
TEST_F(FlowTest, FileSizeLimitFailsTheWriteAndKeepsTheEarlierFile) {
  WRITE_FILE("courier.app", "an earlier application\r\n");
  struct rlimit before {};
  getrlimit(RLIMIT_FSIZE, &before);
  struct rlimit limit = before;
  limit.rlim_cur = 2 * TEXTFILE_BUFFER;  // whole buffers, as ulimit -f gives: the next write is refused
  void (*action)(int) = signal(SIGXFSZ, SIG_IGN);  // as the terminal backend has it
  setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_FAULT(27, "Runtime error 027 at write courier.app.");
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, action);
  EXPECT_EQ(READ_FILE("courier.app"), "an earlier application\r\n");
  EXPECT_EQ(NAMES_HERE(), std::vector<std::string>{"courier.app"});
}

// A death in the middle of the write, one no handler sees (the file-size
// signal's default action here, as with SIGKILL or a power cut), at the end
// of any buffer of the file: the earlier file stays whole.
TEST_F(FlowTest, DeathAtAnyPointOfTheWriteLeavesTheEarlierFileWhole) {
  ASSERT_EQ(RUN_COURIER(), 0);
  const size_t size = READ_FILE("courier.app").size();
  ASSERT_GT(size, 3u * TEXTFILE_BUFFER);
  for (size_t limit = TEXTFILE_BUFFER; limit < size; limit += TEXTFILE_BUFFER) {
    SCOPED_TRACE("dies at byte " + std::to_string(limit));
    for (const std::string& name : NAMES_HERE()) std::filesystem::remove(name);
    WRITE_FILE("courier.app", "an earlier application\r\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_DFL);
      const struct rlimit at {limit, limit};
      setrlimit(RLIMIT_FSIZE, &at);
      RUN_COURIER();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(READ_FILE("courier.app"), "an earlier application\r\n");
  }
}

// The new text goes to a file beside the earlier one, which stays whole
// until the new one is complete.
TEST_F(FlowTest, TextFileBuffersOneHundredAndTwentyEightBytes) {
  WRITE_FILE("t.txt", std::string(1000, 'z'));
  TEXTFILE file;
  REWRITE(file, "t.txt");
  ASSERT_EQ(IORESULT, 0);
  const std::string beside = file.TEMPORARY;
  ASSERT_EQ(beside.rfind(".t.txt.", 0), 0u) << beside;
  EXPECT_EQ(std::filesystem::file_size(beside), 0u);
  for (int i = 0; i < TEXTFILE_BUFFER - 1; i++) WRITECHAR(file, static_cast<unsigned char>(i));
  EXPECT_EQ(std::filesystem::file_size(beside), 0u);
  WRITECHAR(file, 0xFF);
  EXPECT_EQ(IORESULT, 0);
  EXPECT_EQ(std::filesystem::file_size(beside), 128u);
  WRITELINEEND(file);
  EXPECT_EQ(std::filesystem::file_size(beside), 128u);
  EXPECT_EQ(READ_FILE("t.txt"), std::string(1000, 'z'));
  CLOSE(file);
  EXPECT_EQ(IORESULT, 0);
  EXPECT_FALSE(FILE_EXISTS(beside.c_str()));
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
