# Cross-compiling for 64-bit desktop Windows with Debian's mingw-w64
# toolchain (packages g++-mingw-w64-x86-64-posix and binutils-mingw-w64-x86-64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PELLWORTH_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
