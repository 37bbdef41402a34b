// The command lines of memberlist and memberlist-capture: --help and
// --version answer before any window or frame, an unknown option is one line
// of usage error, and words that are no options are left alone. Every
// drawing of the terminal's table is taken, offered in --help and told in
// the manual page and the README.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "encoders.h"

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

namespace {

using names = std::set<std::string>;

names encoder_names() {
  names n;
  for (const term_encoder_row& r : TERM_ENCODERS) n.insert(r.name);
  return n;
}

names shape_names() {
  names n;
  for (const term_shape_row& r : TERM_SHAPES) n.insert(r.name);
  return n;
}

std::string listed(const names& n) {
  std::string s;
  for (const std::string& x : n) s += (s.empty() ? "" : " ") + x;
  return s.empty() ? "(none)" : s;
}

// What one list has that the other has not, both ways.
std::string differences(const names& table, const names& told) {
  names missing, extra;
  for (const std::string& x : table) {
    if (told.count(x) == 0) missing.insert(x);
  }
  for (const std::string& x : told) {
    if (table.count(x) == 0) extra.insert(x);
  }
  return "not told: " + listed(missing) + "; told but not in the table: " + listed(extra);
}

bool has_word(const std::string& text, const std::string& word) {
  auto part = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !part(text[at - 1])) && (end == text.size() || !part(text[end]))) return true;
  }
  return false;
}

// The --terminal=DRAWING entry of the usage text, its wrapped lines joined.
std::string help_entry(const std::string& help) {
  std::istringstream lines(help);
  std::string entry;
  bool in = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  --terminal=DRAWING ", 0) == 0) {
      in = true;
      entry = line.substr(21);
    } else if (in && line.rfind(std::string(21, ' '), 0) == 0) {
      entry += " " + line.substr(21);
    } else {
      in = false;
    }
  }
  return entry;
}

// The values the manual page's --terminal entry sets in bold (".B cells\-rgb",
// ".BR kitty ;"), up to the next option.
names page_drawings(const std::string& page) {
  std::istringstream lines(page);
  names found;
  bool in = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == ".B \\-\\-terminal") {
      in = true;
    } else if (in && (line == ".TP" || line.rfind(".SH", 0) == 0)) {
      in = false;
    } else if (in && (line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0)) {
      std::string word = line.substr(line.find(' ') + 1);
      word = word.substr(0, word.find(' '));
      for (size_t at = word.find("\\-"); at != std::string::npos; at = word.find("\\-")) word.erase(at, 1);
      found.insert(word);
    }
  }
  return found;
}

// The README's "`--terminal[=a|b|c]`" (or "`--terminal=a|b|c`"): a, b and c.
names readme_drawings(const std::string& readme, const std::string& opening) {
  names found;
  const size_t at = readme.find("`--terminal" + opening);
  if (at == std::string::npos) return found;
  const size_t from = at + 11 + opening.size();
  std::string list = readme.substr(from, readme.find_first_of("]`", from) - from);
  for (size_t bar; (bar = list.find('|')) != std::string::npos; list.erase(0, bar + 1)) {
    found.insert(list.substr(0, bar));
  }
  found.insert(list);
  return found;
}

}  // namespace

// Each encoder and shape of the table is a drawing the program takes, that
// its --help offers and that the manual page and the README tell of: a new
// row is not done until all of them say so.
TEST(IntroOptions, EveryDrawingIsTakenOfferedAndTold) {
  names all = encoder_names();
  for (const std::string& s : shape_names()) all.insert(s);
  const std::string help = help_entry(run({MEMBERLIST_EXE, "--help"}).out);
  ASSERT_FALSE(help.empty()) << "no --terminal=DRAWING in --help";
  for (const term_encoder_row& r : TERM_ENCODERS) {
    EXPECT_TRUE(has_word(help, r.name)) << r.name << " is not in --help: " << help;
    if (*r.help != '\0') {
      EXPECT_NE(help.find(std::string(r.name) + " (" + r.help + ")"), std::string::npos) << r.name << ": " << help;
    }
  }
  for (const term_shape_row& r : TERM_SHAPES) EXPECT_TRUE(has_word(help, r.name)) << r.name << " is not in --help";
  for (const std::string& name : all) {
    // Taken: it goes on to the terminal, which standard output is not here.
    const answer a = run({MEMBERLIST_EXE, "--terminal=" + name});
    EXPECT_EQ(a.status, 1) << name;
    EXPECT_EQ(a.err.rfind("memberlist: cannot play in the terminal: standard output is not a terminal", 0), 0u)
        << name << ": " << a.err;
  }
  const answer unknown = run({MEMBERLIST_EXE, "--terminal=crayons"});
  EXPECT_EQ(unknown.status, 254);
  EXPECT_EQ(unknown.err.rfind("memberlist: unknown option --terminal=crayons: DRAWING is ", 0), 0u) << unknown.err;
  for (const std::string& name : all) EXPECT_TRUE(has_word(unknown.err, name)) << name << ": " << unknown.err;
  EXPECT_EQ(unknown.err.find('\n'), unknown.err.size() - 1) << "one line: " << unknown.err;

  const names page = page_drawings(slurp(MEMBERLIST_PAGE));
  EXPECT_EQ(page, all) << "man/memberlist.1's --terminal entry: " << differences(all, page);
  const std::string readme = slurp(README_FILE);
  const names encoders = readme_drawings(readme, "[=");
  EXPECT_EQ(encoders, encoder_names()) << "README's --terminal[=...]: " << differences(encoder_names(), encoders);
  const names shapes = readme_drawings(readme, "=");
  EXPECT_EQ(shapes, shape_names()) << "README's --terminal=...: " << differences(shape_names(), shapes);
}
