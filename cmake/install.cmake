# make install and make uninstall, for one place: a DESTDIR (or none) and a
# PREFIX. An install runs `cmake --install` of the install build and keeps,
# in a manifest of that place's own, every file it put in place, as it
# says so file by file: an install that fails half-way is recorded as far
# as it went, and can be undone. The manifest lists too, each with a
# trailing slash, the folders the install made, those that were not there
# before it. Manifests are named by a SHA-256 digest of the place and
# record it, so that two places never share one; uninstall checks it
# before it removes the files listed, then those folders that are left
# empty.
#   cmake -DACTION=install|uninstall -DBUILD=DIR -DDESTDIR=... -DPREFIX=... -P cmake/install.cmake

# A path as one place, however it was written: absolute (from the folder
# make runs in), with no "//", "." or trailing slash, as CMake stores PREFIX.
function(placeof path out)
  if(NOT path STREQUAL "")
    cmake_path(ABSOLUTE_PATH path NORMALIZE)
    string(REGEX REPLACE "(.)/+$" "\\1" path "${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

placeof("${DESTDIR}" destdir)
placeof("${PREFIX}" prefix)
set(place "destdir=${destdir}\nprefix=${prefix}\n")
string(SHA256 digest "${place}")
set(manifest "${BUILD}/manifests/${digest}.txt")

# The files the place's manifest lists, after the place it records, which
# must be this one; none where there is no manifest.
function(listed out)
  set(files)
  if(EXISTS "${manifest}")
    file(READ "${manifest}" text)
    string(FIND "${text}" "${place}" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "${manifest} is not the manifest of DESTDIR=${destdir} "
                          "PREFIX=${prefix}; nothing was changed")
    endif()
    string(LENGTH "${place}" skip)
    string(SUBSTRING "${text}" ${skip} -1 text)
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" ";" files "${text}")
  endif()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The wall clock's unit among these files, or "".
function(unitof files out)
  list(FILTER files INCLUDE REGEX "/lib/systemd/system/bcdclock@\\.service$")
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

if(ACTION STREQUAL "install")
  listed(files)
  # The folders the install will make: those of its files that are not
  # there yet, from an install into a stage of its own first (cmake
  # --install names only files).
  set(stage "${BUILD}/stage")
  cmake_path(ABSOLUTE_PATH stage NORMALIZE)
  file(REMOVE_RECURSE "${stage}")
  set(ENV{DESTDIR} "${stage}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" OUTPUT_VARIABLE staged
                  ERROR_QUIET)
  file(REMOVE_RECURSE "${stage}")
  string(REGEX MATCHALL "-- Installing: [^\n]*" lines "${staged}")
  string(LENGTH "-- Installing: ${stage}" skip)
  set(new)
  foreach(line IN LISTS lines)
    string(SUBSTRING "${line}" ${skip} -1 file)
    set(file "${destdir}${file}")
    get_filename_component(dir "${file}" DIRECTORY)
    while(NOT EXISTS "${dir}" AND NOT IS_SYMLINK "${dir}")
      list(APPEND new "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
  set(ENV{DESTDIR} "${destdir}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}"
                  OUTPUT_VARIABLE said ECHO_OUTPUT_VARIABLE RESULT_VARIABLE failed)
  string(REGEX MATCHALL "-- (Installing|Up-to-date): [^\n]*" lines "${said}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^-- [^:]*: " "" file "${line}")
    list(APPEND files "${file}")
  endforeach()
  # Those it made, as far as it went.
  foreach(dir IN LISTS new)
    if(IS_DIRECTORY "${dir}")
      list(APPEND files "${dir}/")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(JOIN files "\n" text)
  file(WRITE "${manifest}" "${place}${text}\n")
  # An install as root (sudo make install) leaves the manifests to the
  # build folder's owner, so that make clean as that user removes them.
  execute_process(COMMAND chown -R --reference=${BUILD} ${BUILD}/manifests ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "the install failed; make uninstall with the same DESTDIR and PREFIX "
                        "removes what it put in place")
  endif()
  # systemd reads units only from its own folders: from another prefix the
  # wall clock's unit must be linked into them before it can be enabled.
  string(REGEX REPLACE "/$" "" base "${prefix}")
  set(units "${base}/lib/systemd/system")
  unitof("${files}" unit)
  if(unit AND NOT units MATCHES "^(/usr/local|/usr|)/lib/systemd/system$")
    # The path is quoted, so that the command can be pasted whatever the
    # prefix holds (make refuses prefixes with quotes).
    message("make install: systemd does not read ${units}; to use the wall clock from there: "
            "sudo systemctl link '${units}/bcdclock@.service'")
  endif()
elseif(ACTION STREQUAL "uninstall")
  if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "nothing was installed there from this build: no manifest for "
                        "DESTDIR=${destdir} PREFIX=${prefix} (make install with the same ones)")
  endif()
  listed(files)
  # Links systemd keeps to the unit (systemctl link, and enable after it)
  # would be left dangling, and the clocks they start running: they are
  # undone first, by systemctl, before anything is removed.
  unitof("${files}" unit)
  if(unit)
    file(GLOB_RECURSE links LIST_DIRECTORIES false "/etc/systemd/system/*")
    foreach(link IN LISTS links)
      if(IS_SYMLINK "${link}")
        file(READ_SYMLINK "${link}" to)
        if(to STREQUAL unit)
          # In one line, as the install's line on linking, that pastes whole.
          message("make uninstall: systemd links ${link} to the wall clock's unit; undo its "
                  "links first, and stop the clocks they run: "
                  "sudo systemctl stop 'bcdclock@*' && sudo systemctl disable bcdclock@.service")
          message(FATAL_ERROR "nothing was removed")
        endif()
      endif()
    endforeach()
  endif()
  # Files first, then the folders the install made, each after those in it.
  set(dirs "${files}")
  list(FILTER files EXCLUDE REGEX "/$")
  list(FILTER dirs INCLUDE REGEX "/$")
  list(SORT dirs ORDER DESCENDING)
  foreach(file IN LISTS files)
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      message(STATUS "Removing ${file}")
      file(REMOVE "${file}")
    endif()
  endforeach()
  # rmdir removes a folder only where it is empty: one that holds anything
  # else stays, with the folders above it.
  foreach(dir IN LISTS dirs)
    if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
      execute_process(COMMAND rmdir "${dir}" RESULT_VARIABLE kept ERROR_QUIET)
      if(NOT kept)
        message(STATUS "Removing ${dir}")
      endif()
    endif()
  endforeach()
  file(REMOVE "${manifest}")
else()
  message(FATAL_ERROR "ACTION is install or uninstall")
endif()
