// Shared by the pty fault tests: appgen (or its launcher) on a pty, the
// keys that take each form through with the fewest answers.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "pty_harness.h"
#include "test_support.h"

// The keys that take a form through with the least each field takes: for
// the artist, the Enter that ends the voice number and every field after it;
// for the courier, all of its fields.
inline const std::string ARTIST_AFTER_VOICE = "\r" "\r\r\r" "0\r0\r" "n\rn\rn\r" + std::string(10, '\r');
inline const std::string COURIER_ALL = "\r\r\r\r\r\r\r0\r0\r" + std::string(24, '\r');

// No core file may land in the working directory when a signal ends a run.
inline void NO_CORE_FILES() {
  struct rlimit limit {};
  getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &limit);
}
