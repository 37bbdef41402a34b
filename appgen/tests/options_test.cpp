// appgen's command line, with its standard input the terminal it would take
// over: --help and --version answer and leave the terminal untouched, an
// unknown option is one line and status 254, anything else is ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cp437.h"
#include "pty_harness.h"
#include "screens.h"

namespace {

// The version a screen image shows, as "v1.00" in its characters.
std::string SHOWN_VERSION(const unsigned char* image) {
  for (int cell = 0; cell + 4 < 80 * 25; ++cell) {
    const auto at = [&](int i) { return static_cast<char>(image[(cell + i) * 2]); };
    if (at(0) != 'v' || at(2) != '.') continue;
    std::string version;
    for (int i = 1; cell + i < 80 * 25 && (std::isdigit(static_cast<unsigned char>(at(i))) || at(i) == '.'); ++i)
      version += at(i);
    if (version.size() >= 3 && std::isdigit(static_cast<unsigned char>(version[0]))) return version;
  }
  return "";
}

std::string READ(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ANSWER {
  int status = -1;  // exit status, or -1 when it did not end by itself
  std::string out, err;  // standard output and error
  std::string terminal;  // what reached the terminal itself
  bool settings_kept = false;
};

// Runs appgen with its standard input a fresh pty that is also its
// controlling terminal, its output and errors into files.
ANSWER RUN_APPGEN(const std::vector<std::string>& args) {
  ANSWER answer;
  int master = -1, slave = -1;
  struct winsize size {};
  size.ws_col = 80;
  size.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return answer;
  struct termios before {};
  tcgetattr(slave, &before);
  char dir[] = "/tmp/appgen-options-XXXXXX";
  if (!mkdtemp(dir)) return answer;
  const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";

  std::vector<char*> argv = {const_cast<char*>(APPGEN_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || chdir(dir) != 0) _exit(126);
    dup2(slave, 0);
    dup2(o, 1);
    dup2(e, 2);
    close(master);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < PTY_TIMEOUT_MS && !ended; waited += 10) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) {
      const struct timespec tick = {0, 10'000'000};
      nanosleep(&tick, nullptr);
    }
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    answer.status = WEXITSTATUS(status);
  }
  struct termios after {};
  tcgetattr(slave, &after);
  answer.settings_kept = SAME_SETTINGS(before, after);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  char bytes[4096];
  for (ssize_t n; (n = read(master, bytes, sizeof bytes)) > 0;) answer.terminal.append(bytes, static_cast<size_t>(n));
  answer.out = READ(out);
  answer.err = READ(err);
  unlink(out.c_str());
  unlink(err.c_str());
  rmdir(dir);
  close(master);
  close(slave);
  return answer;
}

const std::string VERSION_LINE = "appgen " + SHOWN_VERSION(SELECTSCREEN) + "\n";
const std::string UNKNOWN = "appgen: unknown option ";
const std::string USAGE_TAIL = "; usage: appgen [--help | --version | --door FILE ...]\n";

struct OPTIONCASE {
  std::vector<std::string> args;
  int status;
  std::string out_start;  // standard output begins with this
  std::string err;        // standard error is exactly this
};

const OPTIONCASE OPTION_CASES[] = {
    {{"--help"}, 0, "usage: appgen [--help | --version]\n", ""},
    {{"--version"}, 0, VERSION_LINE, ""},
    {{"ignored", "--version"}, 0, VERSION_LINE, ""},
    {{"--help", "--bogus"}, 0, "usage: appgen", ""},
    {{"--bogus"}, 254, "", UNKNOWN + "--bogus" + USAGE_TAIL},
    {{"-h"}, 254, "", UNKNOWN + "-h" + USAGE_TAIL},
    {{"--version=2"}, 254, "", UNKNOWN + "--version=2" + USAGE_TAIL},
    {{"word", "-x", "--help"}, 254, "", UNKNOWN + "-x" + USAGE_TAIL},
    // The door's options: values required, none of them without --door, and
    // a drop file that cannot be read told before anything is drawn.
    {{"--door"}, 254, "", "appgen: missing value after --door" + USAGE_TAIL},
    {{"--telnet"}, 254, "", "appgen: without --door: --telnet" + USAGE_TAIL},
    {{"--dir", "/tmp"}, 254, "", "appgen: without --door: --dir" + USAGE_TAIL},
    {{"--door", "DOOR32.SYS", "--idle", "soon"}, 254, "", "appgen: not a number of seconds: soon" + USAGE_TAIL},
    {{"--door", "/nonexistent/DOOR32.SYS"}, 254, "", "appgen: /nonexistent/DOOR32.SYS: No such file or directory\n"},
    {{"--door", "/etc/passwd"}, 254, "",
     "appgen: /etc/passwd: not a drop file name (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)\n"},
};

}  // namespace

TEST(AppgenOptions, AnswerWithoutTouchingTheTerminal) {
  for (const OPTIONCASE& c : OPTION_CASES) {
    std::string name;
    for (const std::string& arg : c.args) name += " " + arg;
    SCOPED_TRACE("appgen" + name);
    const ANSWER answer = RUN_APPGEN(c.args);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.out.substr(0, c.out_start.size()), c.out_start);
    if (c.out_start.empty()) {
      EXPECT_EQ(answer.out, "");
    }
    EXPECT_EQ(answer.err, c.err);
    EXPECT_EQ(answer.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(answer.terminal, "");
    EXPECT_TRUE(answer.settings_kept);
  }
}

TEST(AppgenOptions, HelpNamesItsOptionsAndFitsTheTerminal) {
  const ANSWER answer = RUN_APPGEN({"--help"});
  EXPECT_NE(answer.out.find("  --help "), std::string::npos);
  EXPECT_NE(answer.out.find("  --version "), std::string::npos);
  std::istringstream lines(answer.out);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_LE(count, 23);
}

// One version for the build: the closing screen shows what the selection
// screen shows, and --version reports it.
TEST(AppgenOptions, VersionIsTheOneTheScreensShow) {
  EXPECT_FALSE(SHOWN_VERSION(SELECTSCREEN).empty());
  EXPECT_EQ(SHOWN_VERSION(FINALSCREEN), SHOWN_VERSION(SELECTSCREEN));
  EXPECT_EQ(RUN_APPGEN({"--version"}).out, VERSION_LINE);
}

// Words, a lone "-" and whatever follows "--" are no options: the title
// screen comes up as without them.
TEST(AppgenOptions, OtherArgumentsAreIgnored) {
  const std::vector<std::vector<std::string>> ignored = {{"apply", "now"}, {"-"}, {"--", "--bogus"}};
  for (const auto& args : ignored) {
    SCOPED_TRACE(args.back());
    PTYRUN run;
    PTYSTART start;
    start.program = APPGEN_PATH;
    start.args = args;
    ASSERT_TRUE(PTY_START(run, start));
    EXPECT_TRUE(PTY_WAIT(run, [](const TERMVIEW& v) {
      for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
          const char32_t shown = VIEW_CELL(v, column, row).character;
          if ((shown == 0 ? U' ' : shown) != CP437_UNICODE[INTROSCREEN[((row - 1) * 80 + column - 1) * 2]])
            return false;
        }
      return true;
    }));
    PTY_SEND(run, "\x03");
    ASSERT_TRUE(PTY_WAIT_EXIT(run));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 255) << run.status;
    PTY_STOP(run);
  }
}
