# Installs appgen's desktop entry naming its starter under the prefix that is
# installed to, which `make install PREFIX=...` picks only at install time.
set(starter_dir "${CMAKE_INSTALL_PREFIX}/${appgen_libexec}")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${appgen_applications}/${appgen_entry}")
message(STATUS "Installing: ${entry}")
configure_file("${appgen_template}" "${entry}" @ONLY)
