# Cross-compiling for 64-bit desktop Windows with Debian's mingw-w64
# toolchain (packages g++-mingw-w64-x86-64-posix and binutils-mingw-w64-x86-64).
# The posix flavour brings std::thread and friends; its runtime is linked
# statically by the Windows build, so the program needs no DLL of its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELLWORTH_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${PELLWORTH_MINGW_PREFIX}-gcc-posix ${PELLWORTH_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PELLWORTH_MINGW_PREFIX}-g++-posix ${PELLWORTH_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PELLWORTH_MINGW_PREFIX}-windres REQUIRED)

# Libraries and headers come from the toolchain's own tree, programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${PELLWORTH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
