// The signals of a crash: the program's own fault, or one sent as if it
// were. Whoever must tidy up before a crash ends the process catches these,
// then hands each on to the handler that was there before.
#pragma once

#include <signal.h>

inline constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
