// Starts appgen as a job-control shell or another user would, for the pty
// fault tests. With FAULT_JOB set, appgen gets a process group of its own in
// the terminal's foreground and this program waits for it: a stop signal
// then really stops it (the group of a session leader is orphaned, and the
// system refuses to stop such a group). With FAULT_NOBODY set and run as
// root, appgen runs as the unprivileged user 65534, for whom a directory's
// permissions hold. The program is opened before the user changes, so it
// starts even from a build tree that user may not enter.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

static int program = -1;

static void run_appgen() {
  char* argv[] = {const_cast<char*>(APPGEN_PATH), nullptr};
  fexecve(program, argv, environ);
  _exit(127);
}

int main() {
  const bool job = std::getenv("FAULT_JOB") != nullptr;
  const bool nobody = std::getenv("FAULT_NOBODY") != nullptr;
  unsetenv("FAULT_JOB");
  unsetenv("FAULT_NOBODY");
  program = open(APPGEN_PATH, O_RDONLY | O_CLOEXEC);
  if (program < 0) return 127;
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
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
