# The console and its in-memory backend.
add_executable(appgen_console_test ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp)
target_link_libraries(appgen_console_test PRIVATE appgen_console appgen_memory GTest::gtest_main)
gtest_discover_tests(appgen_console_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
