// Shared by the pty fault tests: appgen (or its launcher) on a pty, the
// keys that take each form through with the fewest answers.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "form_scripts.h"
#include "pty_harness.h"
#include "test_support.h"

// The keys that take a form through with the least each field takes: for
// the artist, the Enter that ends the voice number and every field after it
// (the personal fields come first in its walk as in its tables); for the
// courier, all of its fields, and what those leave typed on its screen.
inline std::string ARTIST_AFTER_VOICE() {
  const std::vector<std::string>& least = LEAST_ANSWERS(ARTIST_DATA());
  std::string keys;
  for (size_t i = FIELD_INDEX(ARTIST_DATA(), VOICE); i < least.size(); ++i) (keys += least[i]) += '\r';
  return keys;
}
inline std::string COURIER_ALL() { return LEAST_KEYS(COURIER_DATA()); }
inline std::vector<OVER> COURIER_ALL_TYPED() {
  std::vector<OVER> typed;
  for (const STEP& step : LEAST_ECHO(COURIER_DATA())) typed.push_back({step.column, step.row, step.typed});
  return typed;
}

// No core file may land in the working directory when a signal ends a run.
inline void NO_CORE_FILES() {
  struct rlimit limit {};
  getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &limit);
}
