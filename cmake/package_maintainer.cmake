# Read by cpack (CPACK_PROJECT_CONFIG_FILE): who maintains the package being made. The project
# has no mail domain of its own, so the package names whoever makes it, as Debian's own tools
# do: ZELMAR_PACKAGE_MAINTAINER when it was set at configure time, else DEBFULLNAME and DEBEMAIL
# from the environment, else the git identity (user.name, user.email) of the source tree.
# Without any of them cpack stops and says what to set.
set(maintainer "${CPACK_ZELMAR_MAINTAINER}")
if(maintainer STREQUAL "" AND NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
if(maintainer STREQUAL "")
  find_program(git_program git)
  if(git_program)
    execute_process(COMMAND ${git_program} -C ${CPACK_ZELMAR_SOURCE_DIR} config user.name
                    OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${git_program} -C ${CPACK_ZELMAR_SOURCE_DIR} config user.email
                    OUTPUT_VARIABLE email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT name STREQUAL "" AND NOT email STREQUAL "")
      set(maintainer "${name} <${email}>")
    endif()
  endif()
endif()
if(maintainer STREQUAL "")
  message(FATAL_ERROR "The package needs a maintainer: set DEBFULLNAME and DEBEMAIL, or "
                      "configure with -DZELMAR_PACKAGE_MAINTAINER='Name <address>'.")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${maintainer}")
set(CPACK_PACKAGE_CONTACT "${maintainer}")
