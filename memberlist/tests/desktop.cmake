# The window on desktops of several sizes, under a real window manager.
pkg_check_modules(X11 IMPORTED_TARGET x11)
if(X11_FOUND)
  add_executable(memberlist_desktop_test ${CMAKE_CURRENT_SOURCE_DIR}/desktop_test.cpp)
  target_link_libraries(memberlist_desktop_test PRIVATE PkgConfig::X11 PNG::PNG memberlist_scale GTest::gtest_main)
  target_compile_definitions(memberlist_desktop_test PRIVATE MEMBERLIST_EXE="$<TARGET_FILE:memberlist>")
  add_dependencies(memberlist_desktop_test memberlist)
  gtest_discover_tests(memberlist_desktop_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
