# What `cmake --install` adds to the three programs: their manual page and their documentation.

# One manual page for the three programs, installed as zelmar_b.1 with zelmar48.1 and
# zelmar48_186.1 as links to it, so that `man zelmar48` finds it too.
install(FILES ${PROJECT_SOURCE_DIR}/man/zelmar.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 RENAME zelmar_b.1)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
foreach(alias zelmar48 zelmar48_186)
  file(CREATE_LINK zelmar_b.1 ${PROJECT_BINARY_DIR}/man/${alias}.1 SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/man/${alias}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The README and the copyright notice, in share/doc/zelmar (CMAKE_INSTALL_DOCDIR).
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
