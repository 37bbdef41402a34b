// The real program on a pty when its working directory or the name of its
// application file is not simply free: removed after the start, not
// writable for the user running it, holding a read-only earlier file,
// someone else's link, or on a full disk. A refusal shows its report at the
// cursor after the whole form, its error number is the exit status and the
// closing screen never comes; what was there before stays as it was.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fault_support.h"

namespace {

struct FilesOnATerminal : ::testing::Test {
  PTYRUN run;
  void TearDown() override {
    if (!run.dir.empty()) chmod(run.dir.c_str(), 0700);
    PTY_STOP(run);
  }
};

enum SETUP {
  REMOVED,                   // the directory removed after the start
  UNWRITABLE,                // a directory the user may not write
  READ_ONLY_EARLIER,         // an earlier file the user may not write
  UNWRITABLE_BUT_EARLIER,    // a directory the user may not write, a writable earlier file
  STICKY_WITH_OTHERS_LINK,   // a shared 1777 directory, someone else's link at the name
  SHARED_WITH_OTHERS_LINK,   // a shared 0777 directory, someone else's link at the name
  FULL_DISK,                 // the directory on a full file system
};

std::vector<std::string> SORTED(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FilesOnATerminal, WorkingDirectoryAndNameGiveTheReportOrTheFile) {
  const std::string earlier = "earlier courier.app\r\n", victim = "not yours\r\n";
  const struct {
    const char* name;
    SETUP setup;
    std::vector<std::string> env;  // for the launcher; none: appgen itself as root
    int status;
    const char* report;  // nullptr: the application is written
    std::vector<std::string> files;
  } cases[] = {
      {"removed after the start", REMOVED, {}, 2, "Runtime error 002 at open courier.app.", {}},
      // Run as an unprivileged user: root would write into any directory.
      {"not writable", UNWRITABLE, {"FAULT_NOBODY=1"}, 13, "Runtime error 013 at open courier.app.", {}},
      {"a read-only earlier file", READ_ONLY_EARLIER, {"FAULT_NOBODY=1"}, 13,
       "Runtime error 013 at open courier.app.", {"courier.app"}},
      {"not writable, a writable earlier file written in place", UNWRITABLE_BUT_EARLIER, {"FAULT_NOBODY=1"}, 0,
       nullptr, {"courier.app"}},
      // The system will not let one user replace another's entry in a
      // sticky directory: refused at the rename, nothing of the link touched.
      {"someone else's link in a sticky directory", STICKY_WITH_OTHERS_LINK, {"FAULT_NOBODY=1"}, 1,
       "Runtime error 001 at close courier.app.", {"courier.app", "victim"}},
      {"someone else's link in a shared directory, replaced", SHARED_WITH_OTHERS_LINK, {"FAULT_NOBODY=1"}, 0,
       nullptr, {"courier.app", "victim"}},
      // Seen from here the directory stays empty: the full file system is
      // mounted over it for appgen alone.
      {"a full disk", FULL_DISK, {"FAULT_FULL_DISK=1"}, 101, "Runtime error 101 at write courier.app.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PTYSTART start;
    start.program = c.env.empty() ? APPGEN_PATH : LAUNCH_PATH;
    start.env.insert(start.env.end(), c.env.begin(), c.env.end());
    ASSERT_TRUE(PTY_START(run, start));
    if (!PTY_WAIT_CURSOR(run, 21, 12) && PTY_WAIT_EXIT(run, 0) && WIFEXITED(run.status) &&
        WEXITSTATUS(run.status) == 125) {
      std::printf("%s: no such file system can be mounted here, left out\n", c.name);
      TearDown();
      run = PTYRUN{};
      continue;
    }
    ASSERT_TRUE(CURSOR_AT(run.view, 21, 12));
    const std::string at = run.dir + "/courier.app";
    switch (c.setup) {
      case REMOVED: std::filesystem::remove(run.dir); break;
      case UNWRITABLE: chmod(run.dir.c_str(), 0555); break;
      case READ_ONLY_EARLIER:
        std::ofstream(at) << earlier;
        chmod(at.c_str(), 0444);
        chmod(run.dir.c_str(), 0777);
        break;
      case UNWRITABLE_BUT_EARLIER:
        std::ofstream(at) << earlier;
        chmod(at.c_str(), 0666);
        chmod(run.dir.c_str(), 0555);
        break;
      case STICKY_WITH_OTHERS_LINK:
      case SHARED_WITH_OTHERS_LINK:
        std::ofstream(run.dir + "/victim") << victim;
        std::filesystem::create_symlink("victim", at);
        chmod(run.dir.c_str(), c.setup == STICKY_WITH_OTHERS_LINK ? 01777 : 0777);
        break;
      case FULL_DISK: break;
    }
    PTY_SEND(run, " 2\r" + COURIER_ALL());
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), c.status);
    if (c.report) {
      const std::string report = c.report;
      std::vector<OVER> shown = COURIER_ALL_TYPED();
      shown.push_back({1, 24, report});
      EXPECT_TRUE(SHOWS(run.view, COURSCREEN, shown));
      EXPECT_TRUE(CURSOR_AT(run.view, 1, 25));
      EXPECT_FALSE(SHOWS(run.view, FINALSCREEN));
    } else {
      EXPECT_TRUE(SHOWS(run.view, FINALSCREEN));
      const std::string text = READ_FILE(at);
      EXPECT_EQ(text.rfind(EXPECTED_KINDS[1].title, 0), 0u) << text;
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(LAYOUT_LINES(COURIER_DATA().layout)));
    }
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    EXPECT_EQ(SORTED(PTY_FILES(run)), c.files);  // nothing left beside
    if (c.setup == READ_ONLY_EARLIER) {
      EXPECT_EQ(READ_FILE(at), earlier);
    }
    if (c.setup == STICKY_WITH_OTHERS_LINK || c.setup == SHARED_WITH_OTHERS_LINK) {
      EXPECT_EQ(READ_FILE(run.dir + "/victim"), victim);
      EXPECT_EQ(std::filesystem::is_symlink(at), c.setup == STICKY_WITH_OTHERS_LINK);
    }
    TearDown();
    run = PTYRUN{};
  }
}

}  // namespace
