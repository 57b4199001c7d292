# The program linked as a static PIE: nothing for the dynamic loader to do,
# and its addresses still randomised. A static PIE relocates itself before
# main: one relative relocation for every pointer in its data, a few thousand
# with the C++ library linked in. Dropping unreached sections and packing the
# relative relocations (DT_RELR) leaves a few dozen, and fewer pages touched
# at start.
include(CheckLinkerFlag)
include(CheckCXXSourceCompiles)

function(pellworth_link_static_pie target)
  check_linker_flag(CXX -static-pie PELLWORTH_LINKS_STATIC_PIE)
  if(NOT PELLWORTH_LINKS_STATIC_PIE)
    message(FATAL_ERROR "PELLWORTH_STATIC: this toolchain cannot link a static PIE "
                        "(it needs the C library's static archive); configure with -DPELLWORTH_STATIC=OFF")
  endif()
  target_link_options(${target} PRIVATE -static-pie)

  check_linker_flag(CXX -Wl,--gc-sections PELLWORTH_LINKS_GC_SECTIONS)
  if(PELLWORTH_LINKS_GC_SECTIONS)
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()

  # The packed form must be understood by the C library's own start-up code
  # linked into the program (glibc 2.36 and later); a linker that offers the
  # option alongside an older C library would make a program that cannot start.
  check_linker_flag(CXX -Wl,-z,pack-relative-relocs PELLWORTH_LINKS_PACKED_RELOCS)
  check_cxx_source_compiles([=[
#include <cstdlib>
#if !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 36)
#error "the C library's start-up does not apply packed relative relocations"
#endif
int main() { return 0; }
]=] PELLWORTH_LIBC_READS_PACKED_RELOCS)
  if(PELLWORTH_LINKS_PACKED_RELOCS AND PELLWORTH_LIBC_READS_PACKED_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
