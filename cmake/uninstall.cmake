# make uninstall: removes every file that the last `cmake --install` of the
# build folder wrote, as its install manifest lists them, and the folders
# of its own that are then empty.
#   cmake -DMANIFEST=build-install/install_manifest.txt -P cmake/uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} not found: nothing was installed from this build (make install)")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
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
