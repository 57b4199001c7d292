# Cross-compiling for 32-bit desktop Windows, the phone's word size, with
# Debian's mingw-w64 toolchain (packages g++-mingw-w64-i686-posix and
# binutils-mingw-w64-i686): handles, WPARAM, LPARAM and the records the
# program hands the device have the phone's widths there. Otherwise as the
# 64-bit toolchain file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(PELLWORTH_MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${PELLWORTH_MINGW_PREFIX}-gcc-posix ${PELLWORTH_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PELLWORTH_MINGW_PREFIX}-g++-posix ${PELLWORTH_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PELLWORTH_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${PELLWORTH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
