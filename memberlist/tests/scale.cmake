# The window's scaler, a pure procedure tested without a window.
add_executable(memberlist_scale_test ${CMAKE_CURRENT_SOURCE_DIR}/scale_test.cpp)
target_link_libraries(memberlist_scale_test PRIVATE memberlist_scale GTest::gtest_main)
gtest_discover_tests(memberlist_scale_test DISCOVERY_TIMEOUT 60)
