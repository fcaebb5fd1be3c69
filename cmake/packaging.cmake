# What `cmake --install` adds to the three programs, and the Debian package made from it.

# The manual page: one page for the three programs, installed as zelmar_b.1 with zelmar48.1 and
# zelmar48_186.1 as links to it, so that `man zelmar48` finds it too.
install(FILES ${PROJECT_SOURCE_DIR}/man/zelmar.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 RENAME zelmar_b.1)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
foreach(alias zelmar48 zelmar48_186)
  file(CREATE_LINK zelmar_b.1 ${PROJECT_BINARY_DIR}/man/${alias}.1 SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/man/${alias}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package: `cpack -G DEB` in the build folder (`make package`).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelmar)
set(CPACK_PACKAGE_VENDOR "zelmar")
set(CPACK_PACKAGE_CONTACT "zelmar maintainers <zelmar@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compute pi to as many places as asked for")
set(CPACK_PACKAGE_DESCRIPTION
    "zelmar_b and zelmar48 ask how many digits, compute pi to that many decimal places in exact\n\
base-10000 fixed-point arithmetic on a 25x80 console, and leave the digits and the elapsed time in\n\
pi.txt in the working directory. zelmar48 is the small-memory edition; zelmar48_186 is its second\n\
build, which ends with exit status 255 after a fatal error.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs need, as dpkg-shlibdeps finds them; without it, the three
# that a C++ program built here always needs.
find_program(ZELMAR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ZELMAR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)
