# The program's resources. binutils' windres compiles pellworth.rc into a
# standard .res image; a small checker parses the image with the host's reader
# (pellworth_resource_check, platform/host/resources/check_resource_image.cpp),
# so a malformed image is a build error; the object library
# pellworth_resources then carries the image, byte for byte, between the
# symbols pellworth_resource_image and pellworth_resource_image_end
# (declared in platform/host/resources/program_image.h).

find_program(PELLWORTH_WINDRES NAMES x86_64-w64-mingw32-windres windres DOC "binutils' resource compiler")
if(NOT PELLWORTH_WINDRES)
  message(FATAL_ERROR
    "The resource compiler windres was found neither as x86_64-w64-mingw32-windres nor as windres. "
    "Install the Debian package binutils-mingw-w64-x86-64 (apt-get install binutils-mingw-w64-x86-64).")
endif()

set(pellworth_rc_dir ${CMAKE_CURRENT_LIST_DIR})
set(pellworth_res_dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(pellworth_res ${pellworth_res_dir}/pellworth.res)
set(pellworth_res_unchecked ${pellworth_res_dir}/pellworth.unchecked.res)

# A target's binary runs here only natively or through an emulator.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "Cross-compiling with no emulator: the compiled resources are not checked at build time")
  set(pellworth_res_check)
else()
  set(pellworth_res_check COMMAND pellworth_resource_check ${pellworth_res_unchecked})
endif()

# The image reaches its final name only once it has passed the check, so a
# failed check is not mistaken for an up-to-date image by the next build.
# windres preprocesses with the project's C compiler: it would otherwise look
# for a mingw gcc, which the package does not bring.
add_custom_command(
  OUTPUT ${pellworth_res}
  COMMAND ${PELLWORTH_WINDRES}
    --preprocessor=${CMAKE_C_COMPILER}
    --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED
    --include-dir=${pellworth_rc_dir}
    --codepage=65001 --input-format=rc --output-format=res
    --input=${pellworth_rc_dir}/pellworth.rc --output=${pellworth_res_unchecked}
  ${pellworth_res_check}
  COMMAND ${CMAKE_COMMAND} -E rename ${pellworth_res_unchecked} ${pellworth_res}
  DEPENDS ${pellworth_rc_dir}/pellworth.rc ${pellworth_rc_dir}/resource.h pellworth_resource_check
  COMMENT "Compiling and checking the resource script pellworth.rc"
  VERBATIM)
add_custom_target(pellworth_resource_image DEPENDS ${pellworth_res})

# The image goes in through the assembler's .incbin, from a C++ file whose
# only content is an asm declaration (made from resource_image.cpp.in): it
# builds with GCC and clang alike, on x86_64 and on 32-bit ARM, with no
# assembler language enabled.
string(REPLACE "\\" "\\\\" pellworth_res_quoted "${pellworth_res}")
string(REPLACE "\"" "\\\"" pellworth_res_quoted "${pellworth_res_quoted}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/resource_image.cpp.in ${pellworth_res_dir}/resource_image.cpp @ONLY)

add_library(pellworth_resources OBJECT ${pellworth_res_dir}/resource_image.cpp)
set_source_files_properties(${pellworth_res_dir}/resource_image.cpp PROPERTIES OBJECT_DEPENDS ${pellworth_res})
add_dependencies(pellworth_resources pellworth_resource_image)
target_include_directories(pellworth_resources INTERFACE ${PROJECT_SOURCE_DIR}/platform)
