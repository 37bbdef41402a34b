# The terminal encoders, layout and answer parser on the intro's own frames.
pkg_check_modules(VTERM_FOR_MEMBERLIST REQUIRED IMPORTED_TARGET vterm)
pkg_check_modules(SIXEL_FOR_TESTS REQUIRED IMPORTED_TARGET libsixel)
add_executable(memberlist_terminal_encoders_test ${CMAKE_CURRENT_LIST_DIR}/terminal_encoders_test.cpp)
target_link_libraries(memberlist_terminal_encoders_test PRIVATE memberlist_terminal_encoders memberlist_core
                      memberlist_font memberlist_logo memberlist_members memberlist_capture_vga
                      PkgConfig::VTERM_FOR_MEMBERLIST PkgConfig::SIXEL_FOR_TESTS PNG::PNG GTest::gtest_main)
gtest_discover_tests(memberlist_terminal_encoders_test DISCOVERY_TIMEOUT 60)
