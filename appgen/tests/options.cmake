# The command line: --help, --version, unknown options and ignored words.
add_executable(appgen_options_test ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp)
target_link_libraries(appgen_options_test PRIVATE appgen_pty_harness appgen_termcode appgen_screens GTest::gtest_main)
target_compile_definitions(appgen_options_test PRIVATE APPGEN_PATH="$<TARGET_FILE:appgen>")
add_dependencies(appgen_options_test appgen)
gtest_discover_tests(appgen_options_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
