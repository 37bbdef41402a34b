# The generated logo picture.
add_executable(logo_picture_test ${CMAKE_CURRENT_LIST_DIR}/logo_picture_test.cpp)
target_link_libraries(logo_picture_test PRIVATE memberlist_logo GTest::gtest_main)
gtest_discover_tests(logo_picture_test DISCOVERY_TIMEOUT 60)

# The logo generator must refuse a faulty source, naming the line, and
# write nothing. Each case: name ^ source ^ expected message.
foreach(case IN ITEMS
    "unknown_keyword^letter Z 161 183\\nsquare 0,0\\n^:2: unknown keyword"
    "bad_character^letter Z 161 183\\nband 0 1\\n|.x.|\\n^:3: bad drawing character"
    "shade_first^shade # 161 170\\n^:1: shade before any letter"
    "shade_outside_wave^letter Z 161 183\\nshade + 184 170\\n^:2: shade outside the wave"
    "too_wide^letter Z 161 183\\nband 0 1\\n|%0321d|\\n^:3: drawing wider than the picture"
    "short_band^letter Z 161 183\\nband 0 2\\n|.|\\nband 5 1\\n^:4: band at row 0 needs 2 drawing rows")
  string(REPLACE "^" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 input)
  list(GET parts 2 expected)
  add_test(NAME memberlist_logo_gen_rejects_${name}
    COMMAND sh -c "dir=$(mktemp -d) && printf '${input}' > \"$dir/logo.txt\" && ! \"$0\" \"$dir/logo.txt\" \"$dir/out.cpp\" 2> \"$dir/err\" && grep -qF '${expected}' \"$dir/err\" && [ ! -e \"$dir/out.cpp\" ]; rc=$?; rm -rf \"$dir\"; exit $rc"
      $<TARGET_FILE:memberlist_logo_gen>)
endforeach()
