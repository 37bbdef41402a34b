# Figures beside a peer and from the real program: a whole artist run painted
# by appgen and by ncurses, and the start-up time and wake-ups on a pty.
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

add_executable(appgen-transitions-bench transitions_bench.cpp ncurses_paint.cpp)
target_link_libraries(appgen-transitions-bench PRIVATE
  appgen_logic appgen_screens appgen_console appgen_textfile appgen_memory appgen_termcode appgen_pty_harness PkgConfig::NCURSESW)

add_executable(appgen-ncurses-title ncurses_title.cpp ncurses_paint.cpp)
target_link_libraries(appgen-ncurses-title PRIVATE appgen_screens appgen_termcode PkgConfig::NCURSESW)

add_executable(appgen-start-bench start_bench.cpp)
target_link_libraries(appgen-start-bench PRIVATE appgen_pty_harness appgen_termcode appgen_screens)
target_compile_definitions(appgen-start-bench PRIVATE
  APPGEN_PATH="$<TARGET_FILE:appgen>" NCURSES_TITLE_PATH="$<TARGET_FILE:appgen-ncurses-title>")
add_dependencies(appgen-start-bench appgen appgen-ncurses-title)

add_executable(appgen-door-bench door_bench.cpp)
target_link_libraries(appgen-door-bench PRIVATE appgen_pty_harness appgen_termcode)
target_compile_definitions(appgen-door-bench PRIVATE APPGEN_PATH="$<TARGET_FILE:appgen>")
add_dependencies(appgen-door-bench appgen)
