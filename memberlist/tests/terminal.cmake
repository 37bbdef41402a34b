# The terminal encoders, layout and answer parser on the intro's own frames.
pkg_check_modules(VTERM_FOR_MEMBERLIST REQUIRED IMPORTED_TARGET vterm)
pkg_check_modules(SIXEL_FOR_TESTS REQUIRED IMPORTED_TARGET libsixel)
add_executable(memberlist_terminal_encoders_test ${CMAKE_CURRENT_LIST_DIR}/terminal_encoders_test.cpp)
target_link_libraries(memberlist_terminal_encoders_test PRIVATE memberlist_terminal_encoders memberlist_core
                      memberlist_font memberlist_logo memberlist_members memberlist_vga memberlist_capture
                      PkgConfig::VTERM_FOR_MEMBERLIST PkgConfig::SIXEL_FOR_TESTS PNG::PNG GTest::gtest_main)
gtest_discover_tests(memberlist_terminal_encoders_test DISCOVERY_TIMEOUT 60)

# The terminal device end to end: a pty relay, every way out, a real xterm.
pkg_check_modules(X11_FOR_TERMINAL REQUIRED IMPORTED_TARGET x11)
add_executable(memberlist_terminal_e2e_test ${CMAKE_CURRENT_LIST_DIR}/terminal_e2e_test.cpp)
target_link_libraries(memberlist_terminal_e2e_test PRIVATE memberlist_terminal_encoders memberlist_core
                      memberlist_font memberlist_logo memberlist_members memberlist_vga memberlist_capture
                      PkgConfig::VTERM_FOR_MEMBERLIST PkgConfig::X11_FOR_TERMINAL GTest::gtest_main)
target_compile_definitions(memberlist_terminal_e2e_test PRIVATE TERMINAL_EXE="$<TARGET_FILE:memberlist>")
add_dependencies(memberlist_terminal_e2e_test memberlist)
gtest_discover_tests(memberlist_terminal_e2e_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240)
