# The driver, the palette and the VGA layer, on the capture implementation;
# then the real programs end to end.
add_executable(memberlist_driver_tests driver_test.cpp palette_test.cpp vga_test.cpp)
target_link_libraries(memberlist_driver_tests PRIVATE memberlist_core memberlist_font memberlist_logo
                      memberlist_members memberlist_vga memberlist_capture memberlist_scale GTest::gtest_main)
gtest_discover_tests(memberlist_driver_tests DISCOVERY_TIMEOUT 60)

add_executable(memberlist_e2e_tests e2e_test.cpp)
target_link_libraries(memberlist_e2e_tests PRIVATE memberlist_core memberlist_font memberlist_logo
                      memberlist_members memberlist_vga memberlist_capture GTest::gtest_main)
target_compile_definitions(memberlist_e2e_tests PRIVATE MEMBERLIST_EXE="$<TARGET_FILE:memberlist>"
                           CAPTURE_EXE="$<TARGET_FILE:memberlist-capture>")
add_dependencies(memberlist_e2e_tests memberlist memberlist-capture)
gtest_discover_tests(memberlist_e2e_tests DISCOVERY_TIMEOUT 60)
