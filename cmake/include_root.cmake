# An include root in the build tree that holds links to only the headers and
# folders a part may use, each under the name the sources spell it with
# ("device.h", "host/text/text_codec.h"), so that an include of anything else
# is not found and fails the build (a host wing's root also names the rule
# for each wing it may not use: platform/host/CMakeLists.txt).
#
#   pellworth_include_root(<root> <path under platform/>...)
function(pellworth_include_root root)
  # Links left from an earlier layout go first; a link is removed as a link,
  # never followed into the sources.
  foreach(folder IN ITEMS ${root} ${root}/host ${root}/win32)
    if(IS_DIRECTORY ${folder})
      file(GLOB entries LIST_DIRECTORIES true ${folder}/*)
      foreach(entry IN LISTS entries)
        if(IS_SYMLINK ${entry})
          file(REMOVE ${entry})
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/platform/${path} ${root}/${path} SYMBOLIC)
  endforeach()
endfunction()
