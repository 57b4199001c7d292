# Run by CPack on the Debian package's staged files, after the install rules
# and before the package is made: what Debian asks of a package and not of
# an install into a prefix.
#   - the licence as a machine-readable copyright file, in place of LICENSE;
#   - the changelog and the manual page compressed (gzip -9n: the most
#     compression, and no time stamp, so that the same tree makes the same
#     package);
#   - the program without its .comment section (the compilers' names), as
#     dh_strip leaves it; CPack then moves its debug information to the
#     -dbgsym package and strips it.
# Other packages of the same build (cpack -G TGZ) hold the install as it is.
# CPack names the generator at work in CPACK_GENERATOR.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
set(doc "${staged}/usr/share/doc/pellworth")
if(NOT IS_DIRECTORY "${doc}")
  message(FATAL_ERROR "The staged package has no ${doc}")
endif()

# The licence's words, after its title and copyright line, as the copyright
# file's indented paragraph (an empty line is a lone " .").
file(STRINGS "${doc}/LICENSE" licence_lines)
set(body "")
set(in_body FALSE)
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Permission ")
    set(in_body TRUE)
  endif()
  if(in_body)
    if(line STREQUAL "")
      string(APPEND body " .\n")
    else()
      string(APPEND body " ${line}\n")
    endif()
  endif()
endforeach()
if(body STREQUAL "")
  message(FATAL_ERROR "LICENSE holds no licence text beginning \"Permission \"")
endif()
file(WRITE "${doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: pellworth
Upstream-Contact: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}

Files: *
Copyright: 2026 the Pellworth developers
License: Expat
${body}")
file(REMOVE "${doc}/LICENSE")

function(compress file)
  execute_process(COMMAND gzip -9n -f "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
endfunction()
file(RENAME "${doc}/CHANGELOG" "${doc}/changelog")
compress("${doc}/changelog")
file(GLOB pages "${staged}/usr/share/man/man*/*.[0-9]")
foreach(page IN LISTS pages)
  compress("${page}")
endforeach()

execute_process(COMMAND "${CPACK_PELLWORTH_OBJCOPY}" --remove-section=.comment "${staged}/usr/bin/pellworth"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objcopy --remove-section=.comment on the program failed")
endif()
