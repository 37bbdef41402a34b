// The terminal backend's signal handling: a break, a resize and a return
// from a stop wake the key wait; a stop hands the terminal back first; the
// signals that end the program restore the terminal, then end it as they
// would; a crash restores it and lets the crash go on.
#include <signal.h>

#include <cerrno>
#include <initializer_list>

#include "backend.h"
#include "tty.h"

static sigset_t held_mask;  // the mask before BACKEND_HOLD_SIGNALS

sigset_t TTY_SIGNALS() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGWINCH, SIGCONT, SIGTSTP, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
  return set;
}

// A handler that ends the program runs once: reset to the default on entry
// and not held inside, so raising the signal again ends the process.
enum HANDLER_RUNS { EVERY_TIME, ONCE };

static void handle(int sig, void (*handler)(int), HANDLER_RUNS runs) {
  struct sigaction action {};
  action.sa_handler = handler;
  // The terminal signals never run inside one another's handlers.
  action.sa_mask = TTY_SIGNALS();
  if (runs == ONCE) {
    sigdelset(&action.sa_mask, sig);
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  } else {
    action.sa_flags = SA_RESTART;
  }
  sigaction(sig, &action, nullptr);
}

static void on_wake_signal(int sig) {
  if (sig == SIGINT) TTY_GOT_BREAK = 1;
  if (sig == SIGWINCH) TTY_GOT_WINCH = 1;
  if (sig == SIGCONT) TTY_GOT_CONT = 1;
  TTY_WAKE();
}

static void on_stop(int) {
  const int saved_errno = errno;
  TTY_HAND_BACK(false);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Running again (or the stop was refused): raw mode and a full repaint.
  handle(SIGTSTP, on_stop, EVERY_TIME);
  TTY_GOT_CONT = 1;
  TTY_WAKE();
  errno = saved_errno;
}

// Ends the process as the signal does by default, terminal restored first.
// The handler was reset to the default on entry, so raising it again ends us.
static void on_end(int sig) {
  TTY_HAND_BACK(true);
  raise(sig);
}

// A crash: the terminal back without a paint (the fault may lie there), then
// the handler found at start takes over. A fault of the program happens again
// once the handler returns; a crash signal sent by someone is sent again.
static struct sigaction crash_before[NSIG];
static void on_crash(int sig, siginfo_t* info, void*) {
  TTY_HAND_BACK(false);
  sigaction(sig, &crash_before[sig], nullptr);
  if (info->si_code <= 0) raise(sig);
}

void TTY_CATCH_SIGNALS() {
  handle(SIGINT, on_wake_signal, EVERY_TIME);
  handle(SIGWINCH, on_wake_signal, EVERY_TIME);
  handle(SIGCONT, on_wake_signal, EVERY_TIME);
  handle(SIGTSTP, on_stop, EVERY_TIME);
  for (int s : {SIGTERM, SIGHUP, SIGQUIT}) handle(s, on_end, ONCE);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(s, &action, &crash_before[s]);
  }
}

void BACKEND_HOLD_SIGNALS() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &held_mask);
}

void BACKEND_RELEASE_SIGNALS() { sigprocmask(SIG_SETMASK, &held_mask, nullptr); }
