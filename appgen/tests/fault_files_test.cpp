// The real program on a pty when its working directory cannot take the
// application file: removed after the start, or not writable for the user
// running it. The form is filled in to the end, then the report stands at
// the cursor, its error number is the exit status, and the closing screen
// never comes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "fault_support.h"

namespace {

struct FilesOnATerminal : ::testing::Test {
  PTYRUN run;
  void TearDown() override {
    if (!run.dir.empty()) chmod(run.dir.c_str(), 0700);
    PTY_STOP(run);
  }
};

TEST_F(FilesOnATerminal, UnusableWorkingDirectoryGivesTheReportAndItsStatus) {
  const struct {
    const char* name;
    const char* program;
    std::vector<std::string> env;
    int status;
    const char* report;
  } cases[] = {
      {"removed after the start", APPGEN_PATH, {}, 2, "Runtime error 002 at open courier.app."},
      // Run as an unprivileged user: root would write into any directory.
      {"not writable", LAUNCH_PATH, {"FAULT_NOBODY=1"}, 13, "Runtime error 013 at open courier.app."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PTYSTART start;
    start.program = c.program;
    start.env.insert(start.env.end(), c.env.begin(), c.env.end());
    ASSERT_TRUE(PTY_START(run, start));
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, 21, 12));
    if (c.status == 2)
      std::filesystem::remove(run.dir);
    else
      chmod(run.dir.c_str(), 0555);
    PTY_SEND(run, " 2\r" + COURIER_ALL);
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), c.status);
    const std::string report = c.report;
    EXPECT_TRUE(SHOWS(run.view, COURSCREEN, {{36, 6, "0"}, {36, 7, "0"}, {1, 24, report}}));
    EXPECT_TRUE(CURSOR_AT(run.view, 1, 25));
    EXPECT_FALSE(SHOWS(run.view, FINALSCREEN));
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    EXPECT_TRUE(PTY_FILES(run).empty());
    TearDown();
    run = PTYRUN{};
  }
}

}  // namespace
