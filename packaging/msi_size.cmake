# Run by the Windows build: writes the wixl include that gives the installer
# the size of what it installs, in KiB rounded up, as the uninstall entry's
# EstimatedSize, which Windows shows beside the program in its list of
# installed programs.
#   cmake -DOUTPUT=size.wxi "-DFILES=a;b;..." -P msi_size.cmake
set(bytes 0)
foreach(file IN LISTS FILES)
  file(SIZE "${file}" size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR kib "(${bytes} + 1023) / 1024")
file(WRITE "${OUTPUT}" "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<!-- Written by packaging/msi_size.cmake: what the installer installs, in KiB. -->
<Include>
  <?define SizeInKB=\"${kib}\"?>
</Include>
")
