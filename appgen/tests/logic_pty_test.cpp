// A whole artist application through the real program on a pseudo-terminal:
// the cursor stands at every field's box before its answer is typed, and the
// file that comes out holds exactly the answers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

#include "pty_harness.h"
#include "artist_run.h"
#include "test_support.h"

namespace {

struct ArtistOnATerminal : ::testing::Test {
  PTYRUN run;
  void TearDown() override { PTY_STOP(run); }
};

TEST_F(ArtistOnATerminal, EveryFieldAtItsBoxAndTheFileItWrites) {
  PTYSTART start;
  start.program = APPGEN_PATH;
  ASSERT_TRUE(PTY_START(run, start));
  ASSERT_TRUE(PTY_WAIT_CURSOR(run, 21, 12));
  PTY_SEND(run, " ");
  ASSERT_TRUE(PTY_WAIT_CURSOR(run, 45, 20));
  PTY_SEND(run, "1\r");
  for (const STEP& step : ARTIST_STEPS) {
    SCOPED_TRACE("field at " + std::to_string(step.column) + "," + std::to_string(step.row));
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, step.column, step.row));
    PTY_SEND(run, step.typed + "\r");
  }
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  int column = 0, row = 0;
  VIEW_CURSOR(run.view, column, row);
  EXPECT_EQ(std::make_pair(column, row), std::make_pair(1, 25));
  EXPECT_EQ(PTY_FILES(run), std::vector<std::string>{"artist.app"});
  EXPECT_EQ(READ_FILE(run.dir + "/artist.app"), ARTIST_FILE);
}

}  // namespace
