// Starts appgen as a job-control shell or another user would, for the pty
// fault tests. With FAULT_JOB set, appgen gets a process group of its own in
// the terminal's foreground and this program waits for it: a stop signal
// then really stops it (the group of a session leader is orphaned, and the
// system refuses to stop such a group); SIGUSR1 then makes this program's
// group the terminal's foreground, as a shell does after a stop, and SIGUSR2
// gives the foreground back to appgen's, as fg does. With FAULT_NOBODY set and run as
// root, appgen runs as the unprivileged user 65534, for whom a directory's
// permissions hold. The program is opened before the user changes, so it
// starts even from a build tree that user may not enter. With
// FAULT_FULL_DISK set, appgen's working directory is a full file system: a
// 4 KiB tmpfs mounted over it in a mount namespace of its own (and a user
// namespace when not root), filled up; status 125 when this system allows
// no such mount.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

static int program = -1;
static pid_t appgen_group = -1;

static void on_foreground_signal(int sig) { tcsetpgrp(0, sig == SIGUSR1 ? getpgrp() : appgen_group); }

static void run_appgen() {
  char* argv[] = {const_cast<char*>(APPGEN_PATH), nullptr};
  fexecve(program, argv, environ);
  _exit(127);
}

static bool write_text(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
  close(fd);
  return written;
}

static bool full_disk_here() {
  char here[4096];
  if (!getcwd(here, sizeof here)) return false;
  if (getuid() != 0) {
    const unsigned uid = getuid(), gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    char map[64];
    std::snprintf(map, sizeof map, "0 %u 1", uid);
    if (!write_text("/proc/self/setgroups", "deny") || !write_text("/proc/self/uid_map", map)) return false;
    std::snprintf(map, sizeof map, "0 %u 1", gid);
    if (!write_text("/proc/self/gid_map", map)) return false;
  } else if (unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("appgen-full-disk", here, "tmpfs", 0, "size=4k") != 0) return false;
  if (chdir(here) != 0) return false;
  const int filler = open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (filler < 0) return false;
  char block[512] = {};
  while (write(filler, block, sizeof block) > 0) {
  }
  close(filler);
  return true;
}

int main() {
  const bool job = std::getenv("FAULT_JOB") != nullptr;
  const bool nobody = std::getenv("FAULT_NOBODY") != nullptr;
  const bool full_disk = std::getenv("FAULT_FULL_DISK") != nullptr;
  unsetenv("FAULT_JOB");
  unsetenv("FAULT_NOBODY");
  unsetenv("FAULT_FULL_DISK");
  program = open(APPGEN_PATH, O_RDONLY | O_CLOEXEC);
  if (program < 0) return 127;
  if (full_disk && !full_disk_here()) return 125;
  if (nobody && getuid() == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 126;
  }
  if (!job) run_appgen();

  const pid_t child = fork();
  if (child < 0) return 126;
  if (child == 0) {
    setpgid(0, 0);
    // Taking the foreground from a background group would stop us.
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetpgrp(0, getpid());
    sigprocmask(SIG_SETMASK, &before, nullptr);
    run_appgen();
  }
  setpgid(child, child);
  appgen_group = child;
  // Taking the foreground from the background must not stop us.
  signal(SIGTTOU, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_foreground_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
  sigaction(SIGUSR2, &action, nullptr);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
