# Starfield, logo zoom, text scroller and the member-list asset.
# Built from the effect sources directly, so the tests do not wait on the driver.
add_executable(memberlist_effects_test
  ${CMAKE_CURRENT_SOURCE_DIR}/effects_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/../stars.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/../logo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/../scroller.cpp)
target_include_directories(memberlist_effects_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(memberlist_effects_test PRIVATE memberlist_font memberlist_logo memberlist_members GTest::gtest_main)
gtest_discover_tests(memberlist_effects_test DISCOVERY_TIMEOUT 60)

add_executable(memberlist_members_test ${CMAKE_CURRENT_SOURCE_DIR}/members_test.cpp)
target_link_libraries(memberlist_members_test PRIVATE memberlist_members GTest::gtest_main)
gtest_discover_tests(memberlist_members_test DISCOVERY_TIMEOUT 60)

# The converter must refuse a character outside its table and a wrong line count,
# saying where; each case exits 0 only if it failed with the expected message.
foreach(case IN ITEMS "unknown_character|a\\342\\226\\210b\\n|1:2: error: character U+2588" "line_count|one\\ntwo\\n|holds 2 lines")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 input)
  list(GET parts 2 expected)
  add_test(NAME memberlist_members_gen_rejects_${name}
    COMMAND sh -c "dir=$(mktemp -d) && printf '${input}' > \"$dir/in.txt\" && ! \"$0\" \"$dir/in.txt\" \"$dir/out.cpp\" 2> \"$dir/err\" && grep -qF '${expected}' \"$dir/err\" && [ ! -e \"$dir/out.cpp\" ]; rc=$?; rm -rf \"$dir\"; exit $rc"
      $<TARGET_FILE:memberlist_members_gen>)
endforeach()
