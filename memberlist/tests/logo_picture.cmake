# The generated logo picture.
add_executable(logo_picture_test ${CMAKE_CURRENT_LIST_DIR}/logo_picture_test.cpp)
target_link_libraries(logo_picture_test PRIVATE memberlist_logo GTest::gtest_main)
gtest_discover_tests(logo_picture_test DISCOVERY_TIMEOUT 60)

# The logo generator must refuse a faulty description, naming the line, and
# write nothing. Each case: name | description | expected message.
foreach(case IN ITEMS
    "unknown_keyword|band 0 10\\nletter Z 160 183 90\\nsquare 0,0\\n|:3: unknown keyword"
    "bad_corner|band 0 10\\nletter Z 160 183 90\\noutline 0,0 5x,1 2,2\\n|:3: bad corner"
    "outline_first|outline 0,0 1,0 1,1\\n|:1: outline before any letter"
    "too_wide|band 0 100\\nletter Z 160 183 900\\noutline 0,0 1,0 1,1\\n|logo wider than the picture")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 input)
  list(GET parts 2 expected)
  add_test(NAME memberlist_logo_gen_rejects_${name}
    COMMAND sh -c "dir=$(mktemp -d) && printf '${input}' > \"$dir/logo.txt\" && ! \"$0\" \"$dir/logo.txt\" \"$dir/out.cpp\" 2> \"$dir/err\" && grep -qF '${expected}' \"$dir/err\" && [ ! -e \"$dir/out.cpp\" ]; rc=$?; rm -rf \"$dir\"; exit $rc"
      $<TARGET_FILE:memberlist_logo_gen>)
endforeach()
