# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu), whose
# headers and libraries live in the sysroot /usr/aarch64-linux-gnu. The `arm64` preset adds the
# emulator that runs the test executables (qemu-user, pointed at the same sysroot).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ZELMAR_AARCH64_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries, headers and packages come from the sysroot only, never from the build machine;
# programs (the emulator, the shell) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${ZELMAR_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
