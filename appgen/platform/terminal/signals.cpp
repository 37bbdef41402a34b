// The terminal device's signal handling, one table: a break, a resize and
// a return from a stop wake the key wait; a stop (Ctrl-Z, or a job in the
// background reaching for the terminal) hands the terminal back first, and
// the terminal is taken again only once the process is in the foreground; every signal that would end the program restores the terminal,
// then ends it as that signal does; a crash restores it and lets the crash
// go on. SIGPIPE and SIGXFSZ are ignored: the write they would interrupt
// reports its own error instead (a closed output, a file grown too large).
#include <signal.h>

#include <cerrno>

#include "backend.h"
#include "crash_signals.h"
#include "tty.h"

volatile sig_atomic_t TTY_GOT_BREAK, TTY_GOT_WINCH, TTY_GOT_CONT, TTY_GOT_HANGUP;

enum SIGNAL_ROLE { WAKES, STOPS, ENDS, IGNORED };

struct SIGNAL_CASE {
  int SIGNAL_NUMBER;
  SIGNAL_ROLE ROLE;
};

// The real-time signals, which end a process too, are added at run time;
// the crashes are the CRASH_SIGNALS.
static const SIGNAL_CASE SIGNALS[] = {
    {SIGINT, WAKES},    {SIGWINCH, WAKES},  {SIGCONT, WAKES},   {SIGTSTP, STOPS},
    {SIGTTIN, STOPS},   {SIGTTOU, STOPS},
    {SIGHUP, ENDS},     {SIGTERM, ENDS},    {SIGQUIT, ENDS},    {SIGUSR1, ENDS},
    {SIGUSR2, ENDS},    {SIGALRM, ENDS},    {SIGVTALRM, ENDS},  {SIGPROF, ENDS},
    {SIGXCPU, ENDS},    {SIGIO, ENDS},      {SIGPWR, ENDS},     {SIGSTKFLT, ENDS},
    {SIGTRAP, ENDS},    {SIGSYS, ENDS},
    {SIGPIPE, IGNORED}, {SIGXFSZ, IGNORED},
};

static sigset_t HELD_MASK;  // the mask before BACKEND_HOLD_SIGNALS

// Every caught signal but the crashes: none of them runs inside another's
// handler or in the middle of a paint, and all wait while the file is written.
sigset_t TTY_SIGNALS() {
  sigset_t set;
  sigemptyset(&set);
  for (const SIGNAL_CASE& c : SIGNALS)
    if (c.ROLE == WAKES || c.ROLE == STOPS || c.ROLE == ENDS) sigaddset(&set, c.SIGNAL_NUMBER);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
  return set;
}

static void ON_WAKE_SIGNAL(int sig) {
  if (sig == SIGINT || sig == SIGHUP) TTY_GOT_BREAK = 1;
  if (sig == SIGHUP) TTY_GOT_HANGUP = 1;
  if (sig == SIGWINCH) TTY_GOT_WINCH = 1;
  // Continued in the background, the terminal stays the shell's: taking it
  // there would only stop us again.
  if (sig == SIGCONT && TTY_FOREGROUND()) TTY_GOT_CONT = 1;
  TTY_WAKE();
}

static void CATCH_STOP(int sig);

// Inside, every terminal signal is held: handing the terminal back from the
// background raises no SIGTTOU of its own.
static void ON_STOP(int sig) {
  const int saved_errno = errno;
  TTY_HAND_BACK(false);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(sig, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(sig);
  // Running again (or the stop was refused): raw mode and a full repaint,
  // once the terminal is ours.
  CATCH_STOP(sig);
  if (TTY_FOREGROUND()) TTY_GOT_CONT = 1;
  TTY_WAKE();
  errno = saved_errno;
}

// Ends the process as the signal does by default, terminal restored first.
// The handler was reset to the default on entry, so raising it again ends us.
static void ON_END(int sig) {
  TTY_HAND_BACK(true);
  TTY_PUT_SIZE_BACK();
  TTY_LOG_END(0, sig);
  raise(sig);
}

// A crash: the terminal back without a paint (the fault may lie there), then
// the handler found at start takes over. A fault of the program happens again
// once the handler returns; a crash signal sent by someone is sent again.
static struct sigaction CRASH_BEFORE[NSIG];
static void ON_CRASH(int sig, siginfo_t* info, void*) {
  TTY_HAND_BACK(false);
  TTY_PUT_SIZE_BACK();
  sigaction(sig, &CRASH_BEFORE[sig], nullptr);
  if (info->si_code <= 0) raise(sig);
}

static void CATCH_SIGNAL(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = TTY_SIGNALS();
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

static void CATCH_STOP(int sig) { CATCH_SIGNAL(sig, ON_STOP, SA_RESTART); }

// An ending handler runs once: reset to the default on entry and its own
// signal not held inside, so raising it again ends the process.
static void CATCH_END(int sig) {
  struct sigaction action {};
  action.sa_handler = ON_END;
  action.sa_mask = TTY_SIGNALS();
  sigdelset(&action.sa_mask, sig);
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  sigaction(sig, &action, nullptr);
}

static void CATCH_CRASH(int sig) {
  struct sigaction action {};
  action.sa_sigaction = ON_CRASH;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(sig, &action, &CRASH_BEFORE[sig]);
}

void TTY_CATCH_SIGNALS() {
  for (const SIGNAL_CASE& c : SIGNALS) {
    switch (c.ROLE) {
      case WAKES: CATCH_SIGNAL(c.SIGNAL_NUMBER, ON_WAKE_SIGNAL, SA_RESTART); break;
      case STOPS: CATCH_STOP(c.SIGNAL_NUMBER); break;
      // A door's caller hanging up ends it as Ctrl-Break does.
      case ENDS:
        if (c.SIGNAL_NUMBER == SIGHUP && TTY_DOOR())
          CATCH_SIGNAL(c.SIGNAL_NUMBER, ON_WAKE_SIGNAL, SA_RESTART);
        else
          CATCH_END(c.SIGNAL_NUMBER);
        break;
      case IGNORED: CATCH_SIGNAL(c.SIGNAL_NUMBER, SIG_IGN, 0); break;
    }
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) CATCH_END(s);
  for (int s : CRASH_SIGNALS) CATCH_CRASH(s);
}

// Signals are held while the application file is written: what changes in
// the folder meanwhile is this process's own writing, for a door's log.
void BACKEND_HOLD_SIGNALS() {
  const sigset_t set = TTY_SIGNALS();
  sigprocmask(SIG_BLOCK, &set, &HELD_MASK);
  TTY_DOOR_WRITING(false);
}

void BACKEND_RELEASE_SIGNALS() {
  TTY_DOOR_WRITING(true);
  sigprocmask(SIG_SETMASK, &HELD_MASK, nullptr);
}
