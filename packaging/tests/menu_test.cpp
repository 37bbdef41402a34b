// appgen as the desktop's menu starts it, through its starter on a terminal:
// the application file lands in the home folder, and after appgen ends the
// window stays, its last screen untouched, until a key is pressed; the
// starter then ends with appgen's status and the terminal as it was. It runs
// the appgen it was installed with, not one that comes first on PATH.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "form_scripts.h"
#include "pty_harness.h"

namespace {

namespace fs = std::filesystem;

// The menu's answer, then the whole courier form the appgen tests type;
// each answer is ended with Enter.
std::vector<STEP> COURIER_RUN() {
  std::vector<STEP> steps = {{45, 20, "2"}};
  const std::vector<STEP> courier = COURIER_STEPS();
  steps.insert(steps.end(), courier.begin(), courier.end());
  return steps;
}

struct MENUCASE {
  const char* name;
  std::vector<STEP> steps;  // after the title screen's key; the last one ends appgen
  int status;
  std::vector<std::string> home_files;
  int last_row;                  // a row of appgen's last screen
  std::string last_row_text;     // and what it shows from column 1
};

const std::string PROMPT = "[ Press any key to close this window ]";

const MENUCASE CASES[] = {
    {"a courier form", COURIER_RUN(), 0, {"courier.app"}, 4, "         Thanks for applying to Keen Eye Pixel"},
    {"the menu's exit", {{45, 20, "4"}}, 0, {}, 1, "What!? You're not going to apply!? Oh well..."},
    {"Ctrl-C on the title", {}, 255, {}, 12, ""},
};

// The files appgen may have left: hidden ones (the decoy's folder) aside.
std::vector<std::string> FILES_IN(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string()[0] != '.') names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace

TEST(MenuStarter, WritesInTheHomeFolderAndHoldsTheWindowUntilAKey) {
  for (const MENUCASE& c : CASES) {
    SCOPED_TRACE(c.name);
    char home[] = "/tmp/appgen-menu-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    // A stranger's appgen first on PATH, as ~/.local/bin comes first: it
    // would leave a file of its own in the home folder and end at once.
    const std::string decoy = std::string(home) + "/.local/bin";
    fs::create_directories(decoy);
    {
      FILE* f = std::fopen((decoy + "/appgen").c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs("#!/bin/sh\n: > \"$HOME/decoy-ran\"\n", f);
      std::fclose(f);
      fs::permissions(decoy + "/appgen", fs::perms::owner_all);
    }
    PTYRUN run;
    PTYSTART start;
    start.program = STARTER_PATH;
    start.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", std::string("HOME=") + home, "PATH=" + decoy + ":/usr/bin:/bin"};
    ASSERT_TRUE(PTY_START(run, start));
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, 21, 12));
    if (c.steps.empty()) {
      PTY_SEND(run, "\x03");
    } else {
      PTY_SEND(run, " ");
      for (const STEP& step : c.steps) {
        ASSERT_TRUE(PTY_WAIT_CURSOR(run, step.column, step.row)) << step.column << "," << step.row;
        PTY_SEND(run, step.typed + "\r");
      }
    }
    // appgen has ended; the starter waits with its prompt on the free line.
    ASSERT_TRUE(PTY_WAIT(run, [](const TERMVIEW& v) {
      for (int row = 1; row <= 25; ++row)
        if (VIEW_TEXT(v, 1, row, static_cast<int>(PROMPT.size())) == PROMPT) return true;
      return false;
    }));
    if (!c.last_row_text.empty()) {
      EXPECT_EQ(VIEW_TEXT(run.view, 1, c.last_row, static_cast<int>(c.last_row_text.size())), c.last_row_text);
    }
    EXPECT_FALSE(PTY_WAIT_EXIT(run, 300)) << "the window closed without a key";
    EXPECT_EQ(FILES_IN(home), c.home_files);
    EXPECT_TRUE(PTY_FILES(run).empty()) << "a file landed in the starter's own directory";

    PTY_SEND(run, "x");
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == c.status) << run.status;
    EXPECT_TRUE(SAME_SETTINGS(PTY_SETTINGS(run), run.before));
    PTY_STOP(run);
    fs::remove_all(home);
  }
}
