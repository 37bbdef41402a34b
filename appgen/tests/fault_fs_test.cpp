// appgen writing its file where things go wrong for real, its answers piped
// in: errors and kills injected by strace at the file's own system calls, a
// file system that refuses chmod (bindfs --chmod-deny, mounted here), a
// read-only folder holding a writable earlier file, a file-size limit, crash
// signals sent while the sync is slowed down, and new files left behind by
// a kill. Whatever happens the earlier file is either whole or replaced by
// the whole new one; the only part-written file is the in-place one whose
// failure is reported after the write went out.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "form_scripts.h"
#include "test_support.h"
#include "textfile.h"

namespace {

namespace fs = std::filesystem;

// The courier's form with a long answer in every text field (the least in
// the others), so the file is some three kilobytes: three kilobyte-blocks
// under ulimit -f, two dozen buffers.
std::string LONG_COURIER_ANSWERS() {
  const std::string w = "Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
  std::string keys = " 2\r";
  for (const FIELD& field : COURIER_DATA().tables.front())
    (keys += field.KIND == RAW || field.KIND == LABELLED ? w : LEAST_ANSWER(field)) += '\r';
  return keys;
}

struct SHELLRUN {
  int status = -1;  // waitpid status
  std::string out;  // what appgen wrote to standard output: the screens, a report
};

bool HAVE(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> NAMES_IN(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool IS_TEMPORARY(const std::string& name) { return name.rfind(".courier.app.", 0) == 0; }

struct FileFaults : ::testing::Test {
  std::string root, work, answers, appgen, fresh;

  void SetUp() override {
    char made[] = "/tmp/appgen-fs-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    root = made;
    chmod(root.c_str(), 0755);  // the unprivileged user passes through
    work = root + "/work";
    fs::create_directory(work);
    answers = root + "/answers";
    std::ofstream(answers, std::ios::binary) << LONG_COURIER_ANSWERS();
    // A copy the unprivileged user may run, whatever the build tree allows.
    appgen = root + "/appgen";
    fs::copy_file(APPGEN_PATH, appgen);
    chmod(appgen.c_str(), 0755);
    // The whole new file, as a run with nothing in its way writes it.
    const SHELLRUN clean = RUN("\"$APPGEN\"");
    ASSERT_TRUE(WIFEXITED(clean.status) && WEXITSTATUS(clean.status) == 0) << clean.status;
    fresh = READ_FILE(work + "/courier.app");
    ASSERT_EQ(fresh.rfind(EXPECTED_KINDS[1].title, 0), 0u);
    ASSERT_GT(fresh.size(), 2u * 1024) << "three kilobyte-blocks";
    ASSERT_LE(fresh.size(), 3u * 1024) << "three kilobyte-blocks";
    fs::remove(work + "/courier.app");
  }

  // The buffers the file goes out in.
  size_t BUFFERS() const { return (fresh.size() + TEXTFILE_BUFFER - 1) / TEXTFILE_BUFFER; }

  void TearDown() override {
    std::system(("chmod -R u+w '" + root + "' 2>/dev/null").c_str());
    fs::remove_all(root);
  }

  // script runs under sh in the working directory, with $APPGEN the
  // program and the answers on standard input.
  // Standard output is a pipe, which no file-size limit touches.
  SHELLRUN RUN(const std::string& script, const std::string& dir = "", int seconds = 30) const {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
      if (chdir((dir.empty() ? work : dir).c_str()) != 0) _exit(120);
      const int in = open(answers.c_str(), O_RDONLY);
      if (in < 0) _exit(121);
      dup2(in, 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      setenv("APPGEN", appgen.c_str(), 1);
      // The leak check cannot run under strace's ptrace, and would fail every run there.
      const char* asan = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0").c_str(), 1);
      const struct rlimit no_core {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    SHELLRUN run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      pollfd ready{out[0], POLLIN, 0};
      if (poll(&ready, 1, 50) > 0) {
        char bytes[4096];
        const ssize_t got = read(out[0], bytes, sizeof bytes);
        if (got > 0) {
          run.out.append(bytes, static_cast<size_t>(got));
          continue;
        }
        if (got == 0) break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        ADD_FAILURE() << "still running after " << seconds << " s: " << script;
        break;
      }
    }
    close(out[0]);
    waitpid(child, &run.status, 0);
    return run;
  }

  // The ordinals, among all calls of that system call, of those made on
  // the new file or the application file (a dry run traced by strace).
  std::vector<int> FILE_CALLS(const std::string& syscall, const std::string& prefix = "",
                              const std::string& dir = "") const {
    const std::string log = root + "/trace";
    RUN(prefix + "strace -f -qq -y -o '" + log + "' -e trace=" + syscall + " \"$APPGEN\"", dir);
    std::ifstream in(log);
    std::vector<int> calls;
    int ordinal = 0;
    for (std::string line; std::getline(in, line);) {
      const size_t open = line.find(" " + syscall + "(");
      if (open == std::string::npos) continue;
      ++ordinal;
      // The file named, or its descriptor as the first argument.
      const std::string args = line.substr(open + syscall.size() + 2);
      const std::string first = args.substr(0, args.find_first_of(",)"));
      const bool named = syscall == "rename" || syscall == "openat";
      if ((named ? args : first).find("courier.app") != std::string::npos) calls.push_back(ordinal);
    }
    for (const std::string& name : NAMES_IN(dir.empty() ? work : dir))
      if (name == "courier.app" || IS_TEMPORARY(name)) fs::remove((dir.empty() ? work : dir) + "/" + name);
    return calls;
  }

  void PUT_EARLIER(const std::string& dir, const std::string& text, mode_t mode) const {
    std::ofstream(dir + "/courier.app", std::ios::binary) << text;
    chmod((dir + "/courier.app").c_str(), mode);
  }
};

std::string STATUS(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + SIGNAL_NAME(WTERMSIG(status));
  return "status " + std::to_string(status);
}

bool EXITED(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// strace ends as its tracee did: by the same signal, or with 128 + it.
bool KILLED_BY(int status, int sig) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == sig) || EXITED(status, 128 + sig);
}

const std::string EARLIER = "an earlier application\r\n";

// What stands at the name after an in-place run.
enum AFTER { NEW, EARLIER_KEPT, NEW_THEN_REST };

// Errors injected at the file's own calls: each is reported with its number
// and the earlier file stays whole; a refused chmod or lock is no error.
TEST_F(FileFaults, InjectedErrorsAreReportedAndKeepTheEarlierFile) {
  if (!HAVE("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<int> writes = FILE_CALLS("write");
  ASSERT_EQ(writes.size(), BUFFERS()) << "the file goes out a buffer a write";
  const struct {
    const char* syscall;
    int at;  // which of its calls on the file: 1 the first, -1 the last
    const char* error;
    int status;
    const char* report;  // nullptr: written
  } cases[] = {
      {"fchmod", 1, "EPERM", 0, nullptr},
      {"flock", 1, "ENOLCK", 0, nullptr},
      {"write", 1, "EIO", 5, "Runtime error 005 at write courier.app."},
      {"write", 12, "ENOSPC", 101, "Runtime error 101 at write courier.app."},
      {"write", -1, "EFBIG", 27, "Runtime error 027 at close courier.app."},  // the last, from the close
      {"fsync", 1, "EIO", 5, "Runtime error 005 at close courier.app."},
      {"rename", 1, "EXDEV", 18, "Runtime error 018 at close courier.app."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.syscall) + " " + c.error);
    // 0666 under umask 022: the mode must be asked for after the create.
    PUT_EARLIER(work, EARLIER, 0666);
    const std::vector<int> calls = c.syscall == std::string("write") ? writes : FILE_CALLS(c.syscall, "umask 022; ");
    PUT_EARLIER(work, EARLIER, 0666);
    ASSERT_FALSE(calls.empty());
    const int when = c.at > 0 ? calls[static_cast<size_t>(c.at - 1)] : calls.back();
    const SHELLRUN run = RUN(std::string("umask 022; strace -f -qq -o /dev/null -e inject=") + c.syscall +
                             ":error=" + c.error + ":when=" + std::to_string(when) + " \"$APPGEN\"");
    EXPECT_EQ(NAMES_IN(work), std::vector<std::string>{"courier.app"}) << "nothing left beside";
    if (c.report) {
      EXPECT_TRUE(EXITED(run.status, c.status)) << STATUS(run.status);
      EXPECT_NE(run.out.find(c.report), std::string::npos) << run.out.substr(run.out.size() > 300 ? run.out.size() - 300 : 0);
      EXPECT_EQ(READ_FILE(work + "/courier.app"), EARLIER);
    } else {
      EXPECT_TRUE(EXITED(run.status, 0)) << STATUS(run.status);
      EXPECT_EQ(READ_FILE(work + "/courier.app"), fresh);
    }
    const auto perms = fs::status(work + "/courier.app").permissions();
    // The refused chmod goes ahead with the bits the create gave.
    EXPECT_EQ(perms, c.syscall == std::string("fchmod") && !c.report ? fs::perms(0644) : fs::perms(0666));
    fs::remove(work + "/courier.app");
  }
}

// A kill at any of the file's calls leaves the earlier file whole (or, after
// the rename, the new one); the new file it may leave behind is removed by
// a later run once it is ten minutes old.
TEST_F(FileFaults, AKillAtAnyCallLeavesOldOrNewAndTheNextRunTidiesUp) {
  if (!HAVE("strace")) GTEST_SKIP() << "strace is not installed";
  // 0666 under umask 022, so the chmod after the create is made too.
  for (const char* syscall : {"openat", "flock", "fchmod", "write", "fsync", "rename"}) {
    PUT_EARLIER(work, EARLIER, 0666);
    const std::vector<int> calls = FILE_CALLS(syscall, "umask 022; ");
    ASSERT_FALSE(calls.empty()) << syscall;
    for (int when : calls) {
      SCOPED_TRACE(std::string(syscall) + " call " + std::to_string(when));
      for (const std::string& name : NAMES_IN(work)) fs::remove(work + "/" + name);
      PUT_EARLIER(work, EARLIER, 0666);
      const SHELLRUN run = RUN(std::string("umask 022; strace -f -qq -o /dev/null -e inject=") + syscall +
                               ":signal=KILL:when=" + std::to_string(when) + " \"$APPGEN\"");
      EXPECT_TRUE(KILLED_BY(run.status, SIGKILL)) << STATUS(run.status);
      EXPECT_EQ(READ_FILE(work + "/courier.app"), EARLIER);
      std::vector<std::string> left = NAMES_IN(work);
      left.erase(std::remove_if(left.begin(), left.end(), IS_TEMPORARY), left.end());
      EXPECT_EQ(left, std::vector<std::string>{"courier.app"});
    }
  }
  // What the last kill left, made old: the next run removes it.
  bool aged = false;
  for (const std::string& name : NAMES_IN(work))
    if (IS_TEMPORARY(name)) {
      aged = true;
      const std::string path = work + "/" + name;
      ASSERT_EQ(std::system(("touch -d '-11 minutes' '" + path + "'").c_str()), 0);
    }
  ASSERT_TRUE(aged) << "a kill in the middle of the write leaves the new file";
  const SHELLRUN next = RUN("\"$APPGEN\"");
  EXPECT_TRUE(EXITED(next.status, 0)) << STATUS(next.status);
  EXPECT_EQ(NAMES_IN(work), std::vector<std::string>{"courier.app"});
  EXPECT_EQ(READ_FILE(work + "/courier.app"), fresh);
}

// Of what stands beside, only the stale new files of appgen's own naming
// that nobody holds go: not a locked one, a young one, a link, nor another
// name; a link's target is never touched.
TEST_F(FileFaults, OnlyStaleUnlockedTemporariesOfItsOwnAreRemoved) {
  const std::string victim = root + "/victim";
  std::ofstream(victim) << "not yours\n";
  const struct {
    const char* name;
    bool old, locked, link;
    bool stays;
  } cases[] = {
      {".courier.app.Ab3dE9", true, false, false, false},
      {".artist.app.zz0000", true, false, false, false},
      {".distsite.app.QQQQQQ", true, false, false, false},
      {".courier.app.Locked", true, true, false, true},
      {".courier.app.Young1", false, false, false, true},
      {".courier.app.Linked", true, false, true, true},
      {".courier.app.toolong", true, false, false, true},
      {".courier.app.ab-cd1", true, false, false, true},
      {".other.app.Ab3dE9", true, false, false, true},
      {"courier.app.Ab3dE9", true, false, false, true},
  };
  std::vector<int> held;
  for (const auto& c : cases) {
    const std::string path = work + "/" + c.name;
    if (c.link) {
      fs::create_symlink(victim, path);
    } else {
      std::ofstream(path) << "left behind\r\n";
    }
    if (c.old) {
      ASSERT_EQ(std::system(("touch -h -d '-11 minutes' '" + path + "'").c_str()), 0);
    }
    if (c.locked) {
      // Another run still writing it: its own descriptor, its own lock.
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(flock(fd, LOCK_EX), 0);
      held.push_back(fd);
    }
  }
  ASSERT_EQ(std::system(("touch -d '-11 minutes' '" + victim + "'").c_str()), 0);
  const SHELLRUN run = RUN("\"$APPGEN\"");
  EXPECT_TRUE(EXITED(run.status, 0)) << STATUS(run.status);
  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(fs::symlink_status(work + "/" + c.name)), c.stays) << c.name;
  }
  EXPECT_EQ(READ_FILE(victim), "not yours\n");
  EXPECT_EQ(READ_FILE(work + "/courier.app"), fresh);
  for (int fd : held) close(fd);
}

// Each crash signal, sent while the sync of the new file is held up: the
// new file goes, the earlier file stays, and the process still ends by
// that signal (under a sanitizer, its report's non-zero status).
TEST_F(FileFaults, ACrashSignalDuringTheSyncRemovesTheNewFile) {
  if (!HAVE("strace")) GTEST_SKIP() << "strace is not installed";
  const std::vector<int> syncs = FILE_CALLS("fsync");
  ASSERT_FALSE(syncs.empty());
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(SIGNAL_NAME(sig));
    for (const std::string& name : NAMES_IN(work)) fs::remove(work + "/" + name);
    PUT_EARLIER(work, EARLIER, 0644);
    const std::string pidfile = root + "/pid";
    fs::remove(pidfile);
    // The program records its own pid, then becomes appgen under strace.
    const std::string script = "strace -f -qq -o /dev/null -e inject=fsync:delay_enter=1500000:when=" +
                               std::to_string(syncs[0]) + " sh -c 'echo $$ > \"" + pidfile +
                               "\"; exec \"$APPGEN\"'";
    SHELLRUN run;
    std::thread sender([&] {
      // Waits until the new file is there, then a little for the writes.
      for (int i = 0; i < 2000; ++i) {
        const std::vector<std::string> names = NAMES_IN(work);
        if (std::any_of(names.begin(), names.end(), IS_TEMPORARY) && fs::exists(pidfile)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const pid_t pid = std::atoi(READ_FILE(pidfile).c_str());
      if (pid > 0) kill(pid, sig);
    });
    run = RUN(script);
    sender.join();
    const bool by_signal = KILLED_BY(run.status, sig);
#ifdef SANITIZED
    EXPECT_TRUE(by_signal || (WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0)) << STATUS(run.status);
#else
    EXPECT_TRUE(by_signal) << STATUS(run.status);
#endif
    EXPECT_EQ(NAMES_IN(work), std::vector<std::string>{"courier.app"}) << "the new file is left";
    EXPECT_EQ(READ_FILE(work + "/courier.app"), EARLIER);
  }
}

// A file system that refuses every chmod, as vfat and CIFS do: the file is
// written with no chmod at all, with or without an earlier file, and a
// file-size limit or a kill at any write still keeps the earlier one.
TEST_F(FileFaults, AChmodRefusingFileSystemTakesTheFile) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here: FUSE file systems cannot be mounted";
  if (!HAVE("bindfs")) GTEST_SKIP() << "bindfs is not installed (scripts/install-deps --tests)";
  const std::string under = root + "/under", mounted = root + "/mounted";
  fs::create_directory(under);
  fs::create_directory(mounted);
  chmod(under.c_str(), 0777);
  if (std::system(("bindfs --chmod-deny '" + under + "' '" + mounted + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "bindfs could not mount here (no FUSE permission)";
  struct UNMOUNT {
    std::string at;
    ~UNMOUNT() {
      std::system(("fusermount -u '" + at + "' 2>/dev/null || fusermount3 -u '" + at + "' 2>/dev/null || umount '" +
                   at + "'").c_str());
    }
  } unmount{mounted};
  // The file system does refuse.
  ASSERT_EQ(std::system(("touch '" + mounted + "/probe' && ! chmod 600 '" + mounted + "/probe' 2>/dev/null").c_str()),
            0);
  fs::remove(mounted + "/probe");

  const struct {
    const char* name;
    bool earlier;
    const char* script;
    int status;
  } cases[] = {
      {"no earlier file", false, "\"$APPGEN\"", 0},
      {"an earlier file", true, "\"$APPGEN\"", 0},
      {"an earlier file, ulimit -f 1", true, "ulimit -f 1; \"$APPGEN\"", 27},
      {"no earlier file, ulimit -f 1", false, "ulimit -f 1; \"$APPGEN\"", 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : NAMES_IN(mounted)) fs::remove(mounted + "/" + name);
    if (c.earlier) PUT_EARLIER(mounted, EARLIER, 0644);
    const SHELLRUN run = RUN(c.script, mounted);
    EXPECT_TRUE(EXITED(run.status, c.status)) << STATUS(run.status);
    EXPECT_EQ(NAMES_IN(mounted), c.status == 0 || c.earlier ? std::vector<std::string>{"courier.app"}
                                                            : std::vector<std::string>{});
    if (c.status == 0) {
      EXPECT_EQ(READ_FILE(mounted + "/courier.app"), fresh);
    } else if (c.earlier) {
      EXPECT_EQ(READ_FILE(mounted + "/courier.app"), EARLIER);
    }
  }
  if (!HAVE("strace")) GTEST_SKIP() << "strace is not installed: the kills at each write left out";
  const std::vector<int> writes = FILE_CALLS("write", "", mounted);
  ASSERT_EQ(writes.size(), BUFFERS());
  for (int when : writes) {
    SCOPED_TRACE("killed at write call " + std::to_string(when));
    PUT_EARLIER(mounted, EARLIER, 0644);
    const SHELLRUN run =
        RUN("strace -f -qq -o /dev/null -e inject=write:signal=KILL:when=" + std::to_string(when) + " \"$APPGEN\"",
            mounted);
    EXPECT_TRUE(KILLED_BY(run.status, SIGKILL)) << STATUS(run.status);
    EXPECT_EQ(READ_FILE(mounted + "/courier.app"), EARLIER);
    for (const std::string& name : NAMES_IN(mounted))
      if (IS_TEMPORARY(name)) fs::remove(mounted + "/" + name);
  }
}

// A folder the user may not write, holding a writable earlier file: the
// file is rewritten in place, and nothing of it changes unless the whole
// text fits; only a failure after the one write leaves it part written.
TEST_F(FileFaults, AReadOnlyFolderRewritesTheEarlierFileInPlaceOrNotAtAll) {
  // Root writes into any folder: the run is the unprivileged user's.
  const std::string as_user = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  if (geteuid() == 0 && !HAVE("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  const std::string longer(5000, 'z');  // longer than the new text: the cut to length shows
  ASSERT_GT(longer.size(), fresh.size());
  const struct {
    const char* name;
    const char* before;  // what runs ahead of appgen, in the same shell
    const char* inject;  // strace's injection, "" none
    int status;
    const char* report;
    AFTER after;
  } cases[] = {
      {"written in place", "", "", 0, nullptr, NEW},
      {"ulimit -f 1: refused before the file is touched", "ulimit -f 1; ", "", 27,
       "Runtime error 027 at write courier.app.", EARLIER_KEPT},
      {"killed at the write", "", "pwrite64:signal=KILL", -SIGKILL, nullptr, EARLIER_KEPT},
      {"the write refused", "", "pwrite64:error=ENOSPC", 101, "Runtime error 101 at close courier.app.", EARLIER_KEPT},
      {"the sync fails after the write", "", "fsync:error=EIO", 5, "Runtime error 005 at close courier.app.", NEW_THEN_REST},
      {"the cut to length fails", "", "ftruncate:error=EIO", 5, "Runtime error 005 at close courier.app.",
       NEW_THEN_REST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.inject[0] != '\0' && !HAVE("strace")) continue;
    chmod(work.c_str(), 0755);
    for (const std::string& name : NAMES_IN(work)) fs::remove(work + "/" + name);
    PUT_EARLIER(work, longer, 0666);
    struct stat earlier {};
    stat((work + "/courier.app").c_str(), &earlier);
    chmod(work.c_str(), 0555);
    const std::string traced =
        c.inject[0] ? "strace -f -qq -o /dev/null -e inject=" + std::string(c.inject) + ":when=1 " : "";
    const SHELLRUN run = RUN(std::string(c.before) + as_user + traced + "\"$APPGEN\"");
    if (c.status < 0) {
      EXPECT_TRUE(KILLED_BY(run.status, -c.status)) << STATUS(run.status);
    } else {
      EXPECT_TRUE(EXITED(run.status, c.status)) << STATUS(run.status);
    }
    if (c.report) {
      EXPECT_NE(run.out.find(c.report), std::string::npos) << c.report;
    }
    EXPECT_EQ(NAMES_IN(work), std::vector<std::string>{"courier.app"});
    struct stat st {};
    stat((work + "/courier.app").c_str(), &st);
    EXPECT_EQ(st.st_ino, earlier.st_ino) << "the same file, written in place";
    const std::string text = READ_FILE(work + "/courier.app");
    switch (c.after) {
      case NEW: EXPECT_EQ(text, fresh); break;
      case EARLIER_KEPT: EXPECT_EQ(text, longer); break;
      case NEW_THEN_REST: EXPECT_EQ(text.substr(0, fresh.size()), fresh); break;
    }
  }
  chmod(work.c_str(), 0755);
}

// The same read-only folder on a full file system: the text does not fit
// beside the blocks the earlier file holds (none: it is sparse), so it is
// refused with error 101 before the file is touched.
TEST_F(FileFaults, AFullDiskRefusesTheInPlaceWriteBeforeTouchingTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  if (!HAVE("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  const std::string small = root + "/small";
  fs::create_directory(small);
  if (std::system(("mount -t tmpfs -o size=64k appgen-full '" + small + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no tmpfs may be mounted here";
  struct UNMOUNT {
    std::string at;
    ~UNMOUNT() { std::system(("umount '" + at + "'").c_str()); }
  } unmount{small};
  const std::string earlier = small + "/courier.app";
  const int fd = open(earlier.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 5000), 0);
  close(fd);
  chmod(earlier.c_str(), 0666);
  std::system(("dd if=/dev/zero of='" + small + "/filler' bs=4096 2>/dev/null").c_str());
  chmod(small.c_str(), 0555);
  const SHELLRUN run = RUN("setpriv --reuid=65534 --regid=65534 --clear-groups \"$APPGEN\"", small);
  EXPECT_TRUE(EXITED(run.status, 101)) << STATUS(run.status);
  EXPECT_NE(run.out.find("Runtime error 101 at write courier.app."), std::string::npos);
  EXPECT_EQ(READ_FILE(earlier), std::string(5000, '\0'));
  EXPECT_EQ(NAMES_IN(small), (std::vector<std::string>{"courier.app", "filler"}));
  chmod(small.c_str(), 0755);
}

}  // namespace
