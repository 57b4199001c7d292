# Cross-compiling the host build and its tests for 32-bit ARM (the phone's
# word size) with Debian's g++-arm-linux-gnueabihf. The armhf libraries the
# build links (ncursesw, GoogleTest) come from Debian's multiarch packages
# (libncurses-dev:armhf, libgtest-dev:armhf) under /usr/lib/arm-linux-gnueabihf.
# Target binaries run here under qemu-user, with the toolchain's own tree as
# the emulator's root for the loader and the C and C++ runtimes.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(PELLWORTH_ARM_TRIPLET arm-linux-gnueabihf)
set(PELLWORTH_ARM_SYSROOT /usr/${PELLWORTH_ARM_TRIPLET})
find_program(CMAKE_C_COMPILER NAMES ${PELLWORTH_ARM_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PELLWORTH_ARM_TRIPLET}-g++ REQUIRED)
set(CMAKE_LIBRARY_ARCHITECTURE ${PELLWORTH_ARM_TRIPLET})
# GCC notes every std:: call whose argument passing changed in GCC 7.1 for
# this ABI; nothing here links code built by an older GCC.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

# Build tools (windres, tmux, bash) are the build machine's; libraries,
# headers and packages are looked up for the target only: its toolchain tree
# and the multiarch folders of /usr, never the build machine's own.
set(CMAKE_FIND_ROOT_PATH ${PELLWORTH_ARM_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config (which FindCurses asks) must describe the armhf libraries too.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${PELLWORTH_ARM_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# CMake runs every target binary it runs (the resource check, test discovery,
# ctest) through the emulator. The loader comes from the toolchain tree, and
# so must the C library: found through the build machine's loader cache it
# would be the multiarch libc6:armhf, whose private interface to a loader of
# another release breaks (a forked child crashes at once). Other libraries
# still come from the multiarch folders.
find_program(PELLWORTH_QEMU_ARM NAMES qemu-arm qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${PELLWORTH_QEMU_ARM} -L ${PELLWORTH_ARM_SYSROOT} -E LD_LIBRARY_PATH=${PELLWORTH_ARM_SYSROOT}/lib)
