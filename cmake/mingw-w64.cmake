# What both mingw-w64 toolchain files share, once they have named the
# processor and PELLWORTH_MINGW_PREFIX: the compilers (the posix flavour
# first, for std::thread and friends; its runtime is linked statically by the
# Windows build, so the program needs no DLL of its own), and libraries and
# headers from the toolchain's own tree, programs from the build machine.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${PELLWORTH_MINGW_PREFIX}-gcc-posix ${PELLWORTH_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PELLWORTH_MINGW_PREFIX}-g++-posix ${PELLWORTH_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PELLWORTH_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${PELLWORTH_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
