# The generated font table and its generator.
add_executable(memberlist_font_test ${CMAKE_CURRENT_LIST_DIR}/font_test.cpp)
target_link_libraries(memberlist_font_test PRIVATE memberlist_font GTest::gtest_main)
target_compile_definitions(memberlist_font_test PRIVATE MKFONT_PATH="$<TARGET_FILE:memberlist_mkfont>")
add_dependencies(memberlist_font_test memberlist_mkfont)
gtest_discover_tests(memberlist_font_test DISCOVERY_TIMEOUT 60)
