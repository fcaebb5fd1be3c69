# What `cmake --install` adds to the three programs, and the Debian package made from it.

# The manual page: one page for the three programs, installed as zelmar_b.1 with zelmar48.1 and
# zelmar48_186.1 as links to it, so that `man zelmar48` finds it too. The package holds them
# compressed (cmake/package_staging.cmake).
install(FILES ${PROJECT_SOURCE_DIR}/man/zelmar.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 RENAME zelmar_b.1)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
foreach(alias zelmar48 zelmar48_186)
  file(CREATE_LINK zelmar_b.1 ${PROJECT_BINARY_DIR}/man/${alias}.1 SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/man/${alias}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package: `cpack -G DEB` in the build folder (`make package`).
set(ZELMAR_PACKAGE_MAINTAINER "" CACHE STRING
    "The package's maintainer, 'Name <address>' (else DEBFULLNAME and DEBEMAIL, else git's user)")
set(CPACK_ZELMAR_MAINTAINER "${ZELMAR_PACKAGE_MAINTAINER}")
set(CPACK_ZELMAR_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/package_maintainer.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package_staging.cmake")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelmar)
set(CPACK_PACKAGE_VENDOR "The zelmar developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compute pi to as many places as asked for")
# The extended description, each line under 80 columns as Debian wants it.
set(CPACK_PACKAGE_DESCRIPTION
    "zelmar_b and zelmar48 ask how many decimal places of pi to compute, compute\n\
them in exact base-10000 fixed-point arithmetic, show their progress and the\n\
digits on a 25x80 text console, and leave the digits and the elapsed time in\n\
pi.txt in the working directory.\n\
.\n\
zelmar_b takes up to 131051 places. zelmar48 is the small-memory edition, with\n\
digit arrays of at most 64 KB; zelmar48_186 is its second build, which ends\n\
with exit status 255 after a fatal error.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs need, as dpkg-shlibdeps finds them in the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
