// Running the intro on the capture layer inside a test process.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "capture.h"
#include "intro.h"

// The intro's status: what intro_main returns, or what it exits with.
inline int run_intro(const capture_config& config) {
  capture_start(config);
  try {
    return intro_main();
  } catch (const intro_exit& e) {
    return e.status;
  }
}

// The intro rotates its palette in place and runs its random source on; a
// test starts from the values of a fresh process and puts them back.
class IntroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(loaded.data(), palette, sizeof palette);
    saved_random = random_state;
    random_state = 1;
  }
  void TearDown() override {
    std::memcpy(palette, loaded.data(), sizeof palette);
    random_state = saved_random;
  }
  std::array<uint8_t, 768> loaded{};  // the palette as built in
  uint32_t saved_random = 0;
};
