# make uninstall: removes every file that one `make install` wrote, as its
# install manifest lists them, inside DESTDIR when it is set, and the
# program's own folders that are then empty.
#   DESTDIR=... cmake -DMANIFEST=build-install/manifest-N.txt -P cmake/uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing was installed there from this build: no ${MANIFEST} (make install with the same PREFIX and DESTDIR)")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
  set(file "$ENV{DESTDIR}${file}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
  # The documentation folder is the program's own.
  get_filename_component(dir "${file}" DIRECTORY)
  get_filename_component(name "${dir}" NAME)
  file(GLOB left "${dir}/*")
  if(name STREQUAL "bcdclock" AND IS_DIRECTORY "${dir}" AND NOT left)
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
