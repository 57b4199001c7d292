# pellworth_resource_object(VARIABLE SCRIPT [INCLUDE_DIRS dir...] [DEPENDS file...])
# Compiles the resource script SCRIPT with the toolchain's windres into an
# object file that a Windows target links like any other (NAME_rc.obj beside
# the caller's build files), and sets VARIABLE to it. windres preprocesses
# with the project's C compiler as the resource compiler would, with
# RC_INVOKED defined; the scripts are UTF-8.
function(pellworth_resource_object variable script)
  cmake_parse_arguments(PARSE_ARGV 2 rc "" "" "INCLUDE_DIRS;DEPENDS")
  get_filename_component(name ${script} NAME)
  get_filename_component(stem ${script} NAME_WE)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${stem}_rc.obj)
  set(includes)
  foreach(dir IN LISTS rc_INCLUDE_DIRS)
    list(APPEND includes --include-dir=${dir})
  endforeach()
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER}
      --preprocessor=${CMAKE_C_COMPILER}
      --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED
      ${includes}
      --codepage=65001 --input-format=rc --output-format=coff
      --input=${script} --output=${object}
    DEPENDS ${script} ${rc_DEPENDS}
    COMMENT "Compiling the resource script ${name}"
    VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  set(${variable} ${object} PARENT_SCOPE)
endfunction()
