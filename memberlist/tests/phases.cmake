# Whole frames from memberlist-capture, one from each phase of the sequence.
add_executable(memberlist_phases_tests phases_test.cpp)
target_link_libraries(memberlist_phases_tests PRIVATE memberlist_core memberlist_font memberlist_logo
                      memberlist_members memberlist_vga memberlist_capture GTest::gtest_main)
target_compile_definitions(memberlist_phases_tests PRIVATE CAPTURE_EXE="$<TARGET_FILE:memberlist-capture>")
add_dependencies(memberlist_phases_tests memberlist-capture)
gtest_discover_tests(memberlist_phases_tests DISCOVERY_TIMEOUT 60)
