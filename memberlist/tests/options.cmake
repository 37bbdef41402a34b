# The programs' command lines: --help, --version, unknown options, ignored words.
add_executable(memberlist_options_tests options_test.cpp)
target_link_libraries(memberlist_options_tests PRIVATE GTest::gtest_main)
target_compile_definitions(memberlist_options_tests PRIVATE MEMBERLIST_EXE="$<TARGET_FILE:memberlist>"
                                                            CAPTURE_EXE="$<TARGET_FILE:memberlist-capture>")
add_dependencies(memberlist_options_tests memberlist memberlist-capture)
gtest_discover_tests(memberlist_options_tests DISCOVERY_TIMEOUT 60)
