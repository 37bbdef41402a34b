# Faults and bad input: random keyboards through every form, signals, stops,
# resizes and lost input on a pty, and application files that cannot be written.
add_executable(appgen_fault_keys_test ${CMAKE_CURRENT_LIST_DIR}/fault_keys_test.cpp)
target_link_libraries(appgen_fault_keys_test PRIVATE
  appgen_logic appgen_screens appgen_console appgen_textfile appgen_memory appgen_termcode GTest::gtest_main)
gtest_discover_tests(appgen_fault_keys_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

# appgen started as a shell's job, or as an unprivileged user.
add_executable(appgen_fault_launch ${CMAKE_CURRENT_LIST_DIR}/fault_launch.cpp)
target_compile_definitions(appgen_fault_launch PRIVATE APPGEN_PATH="$<TARGET_FILE:appgen>")

add_executable(appgen_fault_pty_test ${CMAKE_CURRENT_LIST_DIR}/fault_pty_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fault_files_test.cpp)
target_link_libraries(appgen_fault_pty_test PRIVATE appgen_pty_harness appgen_termcode appgen_screens GTest::gtest_main)
target_compile_definitions(appgen_fault_pty_test PRIVATE
  APPGEN_PATH="$<TARGET_FILE:appgen>" LAUNCH_PATH="$<TARGET_FILE:appgen_fault_launch>")
add_dependencies(appgen_fault_pty_test appgen appgen_fault_launch)
gtest_discover_tests(appgen_fault_pty_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
