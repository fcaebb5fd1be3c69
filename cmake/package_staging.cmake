# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged files, before the Debian package is made
# from them: the manual page and its two link names compressed, as Debian keeps manual pages,
# and the package's copyright file and changelog added to its documentation folder.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
find_program(gzip_program gzip REQUIRED)

# gzip -9n: the best compression, and no name or time stamp in the header, so that the same
# sources give the same package.
function(compress file)
  execute_process(COMMAND ${gzip_program} -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

set(pages "${root}/share/man/man1")
compress("${pages}/zelmar_b.1")
foreach(alias zelmar48 zelmar48_186)
  file(REMOVE "${pages}/${alias}.1")
  file(CREATE_LINK zelmar_b.1.gz "${pages}/${alias}.1.gz" SYMBOLIC)
endforeach()

set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_ZELMAR_SOURCE_DIR}/cmake/debian/copyright" "${doc}/copyright")
set(ZELMAR_MAINTAINER "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
configure_file("${CPACK_ZELMAR_SOURCE_DIR}/cmake/debian/changelog.in" "${doc}/changelog" @ONLY)
compress("${doc}/changelog")
