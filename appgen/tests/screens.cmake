# The screen images and their generator.
add_executable(appgen_screens_test ${CMAKE_CURRENT_LIST_DIR}/screens_test.cpp)
target_link_libraries(appgen_screens_test PRIVATE appgen_screens GTest::gtest_main)
target_compile_definitions(appgen_screens_test PRIVATE MKSCREENS="$<TARGET_FILE:mkscreens>")
add_dependencies(appgen_screens_test mkscreens)
gtest_discover_tests(appgen_screens_test DISCOVERY_TIMEOUT 60)
