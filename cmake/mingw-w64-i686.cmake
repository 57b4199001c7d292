# Cross-compiling for 32-bit desktop Windows, the phone's word size, with
# Debian's mingw-w64 toolchain (packages g++-mingw-w64-i686-posix and
# binutils-mingw-w64-i686): handles, WPARAM, LPARAM and the records the
# program hands the device have the phone's widths there.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PELLWORTH_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
