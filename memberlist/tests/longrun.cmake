# The intro left running for a million frames on the capture layer (the
# sanitizer build skips only the resident-size check: its allocator holds freed memory).
add_executable(memberlist_longrun_test ${CMAKE_CURRENT_SOURCE_DIR}/longrun_test.cpp)
target_include_directories(memberlist_longrun_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(memberlist_longrun_test PRIVATE memberlist_core memberlist_font memberlist_logo
                      memberlist_members memberlist_vga memberlist_capture GTest::gtest_main)
if(SANITIZE)
  target_compile_definitions(memberlist_longrun_test PRIVATE LONGRUN_SANITIZED)
endif()
gtest_discover_tests(memberlist_longrun_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 240)

# Closing the window on a virtual X display, as a window manager does.
pkg_check_modules(X11 IMPORTED_TARGET x11)
if(X11_FOUND)
  add_executable(memberlist_window_close_test ${CMAKE_CURRENT_SOURCE_DIR}/window_close_test.cpp)
  target_link_libraries(memberlist_window_close_test PRIVATE PkgConfig::X11 GTest::gtest_main)
  target_compile_definitions(memberlist_window_close_test PRIVATE MEMBERLIST_EXE="$<TARGET_FILE:memberlist>")
  add_dependencies(memberlist_window_close_test memberlist)
  gtest_discover_tests(memberlist_window_close_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
