# Run by CPack once the packages are made: puts right, in the -dbgsym
# package CPack writes, what Debian's own debug packages have and CPack's
# lacks: its md5sums name the files by their path inside the package (CPack
# writes the staging folder's absolute path), the debug files are not
# executable, and the documentation folder is a link to the program's, whose
# copyright and changelog cover it (the package depends on that exact
# version). Nothing for another generator's packages.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${package} failed")
  endif()

  file(GLOB_RECURSE debug_files LIST_DIRECTORIES FALSE RELATIVE "${tree}" "${tree}/usr/*")
  list(SORT debug_files)
  set(sums "")
  foreach(file IN LISTS debug_files)
    file(CHMOD "${tree}/${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${tree}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
  file(MAKE_DIRECTORY "${tree}/usr/share/doc")
  file(CREATE_LINK pellworth "${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym" SYMBOLIC)

  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --build ${package} failed")
  endif()
  file(REMOVE_RECURSE "${tree}")
  # The checksum beside it, for the package as it now is.
  if(EXISTS "${package}.sha256")
    file(SHA256 "${package}" sum)
    get_filename_component(name "${package}" NAME)
    file(WRITE "${package}.sha256" "${sum}  ${name}\n")
  endif()
endforeach()
