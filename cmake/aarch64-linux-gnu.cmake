# Cross-build for 64-bit ARM Linux with Debian's GNU toolchain: `make aarch64`
# (statically linked) and the arm64 Debian package.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TRELWICK_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TRELWICK_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TRELWICK_CROSS_PREFIX}-g++)
set(CMAKE_ASM_COMPILER ${TRELWICK_CROSS_PREFIX}-gcc)

set(CMAKE_FIND_ROOT_PATH /usr/${TRELWICK_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (GoogleTest's discovery, ctest) run under user-mode qemu.
# They are linked statically (TRELWICK_STATIC): the cross toolchain's own
# libraries can differ in version from Debian's arm64 ones, which the
# packages' build installs, and qemu would mix the two.
find_program(TRELWICK_QEMU qemu-aarch64)
if(TRELWICK_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TRELWICK_QEMU})
endif()
