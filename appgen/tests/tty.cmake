# The terminal backend: its pure parts, the backend on a pty, and appgen
# itself end to end on a pty.
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

add_library(appgen_pty_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/pty_harness.cpp)
target_include_directories(appgen_pty_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(appgen_pty_harness PUBLIC PkgConfig::VTERM util PRIVATE appgen_termcode)

add_executable(appgen_tty_test ${CMAKE_CURRENT_LIST_DIR}/tty_test.cpp)
target_link_libraries(appgen_tty_test PRIVATE appgen_termcode appgen_pty_harness GTest::gtest_main)
gtest_discover_tests(appgen_tty_test DISCOVERY_TIMEOUT 60)

# The backend alone under a stand-in for the console.
add_executable(appgen_tty_probe ${CMAKE_CURRENT_LIST_DIR}/tty_probe.cpp)
target_link_libraries(appgen_tty_probe PRIVATE appgen_tty)

add_executable(appgen_tty_pty_test ${CMAKE_CURRENT_LIST_DIR}/tty_pty_test.cpp)
target_link_libraries(appgen_tty_pty_test PRIVATE appgen_pty_harness GTest::gtest_main)
target_compile_definitions(appgen_tty_pty_test PRIVATE PROBE_PATH="$<TARGET_FILE:appgen_tty_probe>")
add_dependencies(appgen_tty_pty_test appgen_tty_probe)
gtest_discover_tests(appgen_tty_pty_test DISCOVERY_TIMEOUT 60)

add_executable(appgen_e2e_test ${CMAKE_CURRENT_LIST_DIR}/e2e_test.cpp)
target_link_libraries(appgen_e2e_test PRIVATE appgen_pty_harness appgen_termcode appgen_screens GTest::gtest_main)
target_compile_definitions(appgen_e2e_test PRIVATE APPGEN_PATH="$<TARGET_FILE:appgen>")
add_dependencies(appgen_e2e_test appgen)
gtest_discover_tests(appgen_e2e_test DISCOVERY_TIMEOUT 60)
