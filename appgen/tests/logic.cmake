# The program's logic: answer store, field kinds, forms, flow and file output.
add_executable(appgen_logic_test
  ${CMAKE_CURRENT_LIST_DIR}/logic_test_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logic_test_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/logic_test_forms.cpp)
target_link_libraries(appgen_logic_test PRIVATE
  appgen_logic appgen_screens appgen_console appgen_textfile appgen_memory GTest::gtest_main)
gtest_discover_tests(appgen_logic_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

# One whole form through the real program on a pseudo-terminal.
add_executable(appgen_logic_pty_test ${CMAKE_CURRENT_LIST_DIR}/logic_pty_test.cpp)
target_link_libraries(appgen_logic_pty_test PRIVATE appgen_pty_harness GTest::gtest_main)
target_compile_definitions(appgen_logic_pty_test PRIVATE APPGEN_PATH="$<TARGET_FILE:appgen>")
add_dependencies(appgen_logic_pty_test appgen)
gtest_discover_tests(appgen_logic_pty_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
