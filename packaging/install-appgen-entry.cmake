# Installs appgen's menu starter and desktop entry, naming the appgen and the
# starter under the prefix that is installed to, which `make install
# PREFIX=...` picks only at install time.
set(appgen_program "${CMAKE_INSTALL_PREFIX}/${appgen_bindir}/appgen")
set(starter_dir "${CMAKE_INSTALL_PREFIX}/${appgen_libexec}")
list(GET appgen_templates 0 entry_template)
list(GET appgen_templates 1 starter_template)
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${appgen_applications}/${appgen_entry}")
set(starter "$ENV{DESTDIR}${starter_dir}/appgen-from-menu")
message(STATUS "Installing: ${entry}")
# The modes are the installed ones, whatever the templates' are in the tree.
configure_file("${entry_template}" "${entry}" @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
message(STATUS "Installing: ${starter}")
configure_file("${starter_template}" "${starter}" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
