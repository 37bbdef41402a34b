# The documented recipe for a video of the intro, run as a user pastes it.
add_test(NAME memberlist_video_recipe
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/video_recipe.sh ${PROJECT_SOURCE_DIR}/README.md
                 ${PROJECT_SOURCE_DIR}/man/memberlist-capture.1 $<TARGET_FILE_DIR:memberlist-capture>)
set_tests_properties(memberlist_video_recipe PROPERTIES TIMEOUT 120)
