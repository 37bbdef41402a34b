// The command lines of memberlist and memberlist-capture: --help and
// --version answer before any window or frame, an unknown option is one line
// of usage error, and words that are no options are left alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;

struct answer {
  int status;
  std::string out, err;
};

// No display at all: a program that went on to open its window ends with 1.
answer run(const std::vector<std::string>& args) {
  const std::string out = temp_file("options-out"), err = temp_file("options-err");
  const int status = wait_exit(spawn(args, environment({}), out, err), 30);
  answer a{status, slurp(out), slurp(err)};
  unlink(out.c_str());
  unlink(err.c_str());
  return a;
}

struct option_case {
  std::vector<std::string> args;  // after the program's name
  int status;
  std::string out_start;  // standard output begins with this ("" for none at all)
  std::string err;        // standard error is exactly this
};

void check(const std::string& program, const option_case& c, const fs::path& dir) {
  std::string shown = program;
  for (const std::string& a : c.args) shown += " " + a;
  SCOPED_TRACE(shown);
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const answer a = run(argv);
  EXPECT_EQ(a.status, c.status);
  EXPECT_EQ(a.out.substr(0, c.out_start.size()), c.out_start);
  if (c.out_start.empty()) {
    EXPECT_EQ(a.out, "");
  }
  EXPECT_EQ(a.err, c.err);
  EXPECT_TRUE(fs::is_empty(dir)) << "frames were written";
}

// The help is one screen of a terminal.
void expect_one_screen(const std::string& help) {
  std::istringstream lines(help);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_LE(count, 23);
  EXPECT_NE(help.find("  --help "), std::string::npos);
  EXPECT_NE(help.find("  --version "), std::string::npos);
}

const std::string version = MEMBERLIST_VERSION;

}  // namespace

TEST(IntroOptions, AnswerWithoutAWindow) {
  temp_dir dir;
  const std::string unknown = "memberlist: unknown option ";
  const std::string tail = "; usage: memberlist [--window | --terminal[=DRAWING]] [--hold-at N]\n";
  const option_case cases[] = {
      {{"--help"}, 0, "usage: memberlist [--window | --terminal[=DRAWING]] [--hold-at N]\n", ""},
      {{"--version"}, 0, "memberlist " + version + "\n", ""},
      {{"word", "--version"}, 0, "memberlist " + version + "\n", ""},
      {{"--help", "--bogus"}, 0, "usage: memberlist", ""},
      {{"--bogus"}, 254, "", unknown + "--bogus" + tail},
      {{"-f"}, 254, "", unknown + "-f" + tail},
      {{"--help=all"}, 254, "", unknown + "--help=all" + tail},
      {{"word", "-x", "--help"}, 254, "", unknown + "-x" + tail},
  };
  for (const option_case& c : cases) check(MEMBERLIST_EXE, c, dir.path);
  expect_one_screen(run({MEMBERLIST_EXE, "--help"}).out);
}

TEST(IntroOptions, OtherArgumentsAreIgnored) {
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"fullscreen"}, {"-"}, {"--", "--bogus"}}) {
    SCOPED_TRACE(words.back());
    std::vector<std::string> argv = {MEMBERLIST_EXE};
    argv.insert(argv.end(), words.begin(), words.end());
    const answer a = run(argv);
    // It went on to open its window, which cannot be had here.
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.err.rfind("memberlist: ", 0), 0u) << a.err;
    EXPECT_EQ(a.err.find("option"), std::string::npos) << a.err;
  }
}

TEST(CaptureOptions, AnswerWithoutWritingFrames) {
  temp_dir dir;
  const std::string d = dir.path.string();
  const std::string unknown = "memberlist-capture: unknown option ";
  const std::string tail = "; usage: memberlist-capture FIRST LAST DIR\n";
  const option_case cases[] = {
      {{"--help"}, 0, "usage: memberlist-capture FIRST LAST DIR\n", ""},
      {{"--version"}, 0, "memberlist-capture " + version + "\n", ""},
      {{"1", "1", d, "--help"}, 0, "usage: memberlist-capture", ""},
      {{"1", "1", d, "--version"}, 0, "memberlist-capture " + version + "\n", ""},
      {{"--bogus", "1", "1", d}, 2, "", unknown + "--bogus" + tail},
      {{"1", "1", d, "-q"}, 2, "", unknown + "-q" + tail},
      {{"--version=1", "1", "1", d}, 2, "", unknown + "--version=1" + tail},
  };
  for (const option_case& c : cases) check(CAPTURE_EXE, c, dir.path);
  expect_one_screen(run({CAPTURE_EXE, "--help"}).out);
}

// After "--" everything is an operand, even a directory named like an option.
TEST(CaptureOptions, OperandsAfterTheEndOfOptions) {
  temp_dir dir;
  const fs::path odd = dir.path / "--help";
  fs::create_directory(odd);
  const answer a = run({CAPTURE_EXE, "--", "1", "1", odd.string()});
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, "");
  EXPECT_TRUE(fs::exists(odd / "frame-00001.png"));
}
