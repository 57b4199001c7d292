# The packages: a Debian package from a host build (`cpack -G DEB`, best
# from a Release build) and a zip from the Windows build (`cpack -G ZIP`).
# Both hold exactly what the install rules put in place.
set(PELLWORTH_PACKAGE_MAINTAINER "Pellworth developers <maintainers@users.noreply.c-seed-d56f891f.example>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME pellworth)
set(CPACK_PACKAGE_VENDOR "Pellworth")
set(CPACK_PACKAGE_CONTACT "${PELLWORTH_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "battery-life estimator for a phone, on a model of the phone's services")
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # pellworth-0.7-win64.zip, holding the folder pellworth-0.7-win64 (the
  # 32-bit build's: pellworth-0.7-win32.zip and pellworth-0.7-win32).
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  # The program stripped, its debug information in pellworth-dbgsym_*.ddeb
  # beside the package (under /usr/lib/debug/.build-id/, where gdb finds it).
  # A build compiled without -g (a plain Release build) has no debug
  # information to give: its program is only stripped, and no -dbgsym
  # package is made, which would hold a debug file with nothing in it.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  set(compile_flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS_${build_type}} ${CMAKE_CXX_FLAGS_${build_type}}")
  if(compile_flags MATCHES "(^| )-g([1-3]|gdb[1-3]?|dwarf[^ ]*)?( |$)")
    set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
  else()
    set(CPACK_STRIP_FILES ON)
  endif()
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/debian-layout.cmake)
  set(CPACK_PELLWORTH_OBJCOPY ${CMAKE_OBJCOPY})
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/debian-dbgsym.cmake)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELLWORTH_PACKAGE_MAINTAINER}")
  # The libraries the program links against, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # One paragraph, in lines of a width Debian's tools show as they are.
  set(CPACK_PACKAGE_DESCRIPTION
"Pellworth estimates how long a phone's battery will last: whether the phone
is on external power or on battery, the level now, the highest level seen
since it started, how long it has run and the time left, refreshed every
minute. It runs on a model of the phone's services, reading the machine's
own battery or a simulated one, drawn in the terminal, or headless playing
a device script that describes a session.")
endif()

include(CPack)
