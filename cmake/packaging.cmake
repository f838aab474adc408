# What `cmake --install` puts in place, and the packages that CPack makes of
# it (make package): a Debian package from the Unix build, a zip from the
# Windows one. The version is the project's.
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME bcdclock)
set(CPACK_PACKAGE_VENDOR "the bcdclock authors")
set(BCDCLOCK_MAINTAINER "the bcdclock authors <bcdclock@example.org>")
set(BCDCLOCK_URL "https://bcdclock.example.org/")
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_SOURCE_DIR}/dist")

if(WIN32)
  # The program and its two texts, with Windows line ends, at the zip's
  # root: the README written for Windows users, and the licence.
  install(TARGETS bcdclock RUNTIME DESTINATION .)
  foreach(text packaging/README-windows.txt:README.txt LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" names "${text}")
    list(GET names 0 from)
    list(GET names 1 to)
    file(READ "${PROJECT_SOURCE_DIR}/${from}" body)
    string(REPLACE "\r\n" "\n" body "${body}")
    string(REPLACE "\n" "\r\n" body "${body}")
    file(WRITE "${PROJECT_BINARY_DIR}/${to}" "${body}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${from}")
    install(FILES "${PROJECT_BINARY_DIR}/${to}" DESTINATION .)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "bcdclock-${PROJECT_VERSION}-win32")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS bcdclock RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # systemd splits a command at its blanks and reads % as a specifier's
  # sign: the unit, and the drop-in the man page shows, name each program
  # with its % doubled, and quoted where its path holds a blank (make
  # install PREFIX="$HOME/my tools").
  function(unitpath path out)
    string(REPLACE "%" "%%" path "${path}")
    if(path MATCHES "[ \t]")
      set(path "\"${path}\"")
    endif()
    set(${out} "${path}" PARENT_SCOPE)
  endfunction()
  unitpath("${CMAKE_INSTALL_FULL_BINDIR}/bcdclock" unitclock)
  unitpath("${CMAKE_INSTALL_FULL_LIBEXECDIR}/bcdclock/handover" unithandover)
  # The wall clock's unit on Linux, where this build installs it; the
  # archive for any Linux (BCDCLOCK_STATIC) holds no unit.
  set(wallclock "")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT BCDCLOCK_STATIC)
    set(wallclockunit ON)
    # The unit's check, quoted where the prefix holds a blank, so that it
    # can be pasted.
    set(unitcheck "${CMAKE_INSTALL_PREFIX}/lib/systemd/system/bcdclock@tty1.service")
    if(unitcheck MATCHES "[ \t]")
      set(unitcheck "'${unitcheck}'")
    endif()
    file(READ ${PROJECT_SOURCE_DIR}/docs/wallclock.1.in wallclock)
    string(CONFIGURE "${wallclock}" wallclock @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${PROJECT_SOURCE_DIR}/docs/wallclock.1.in")
  endif()
  # The man page, with the unit's section only where the unit is
  # installed, and the changelog, compressed as Debian has them: at the
  # highest level, with no name or time stamp in the gzip header.
  configure_file(docs/bcdclock.1.in bcdclock.1 @ONLY)
  configure_file(packaging/changelog.in changelog @ONLY)
  foreach(doc bcdclock.1 changelog)
    add_custom_command(OUTPUT ${doc}.gz
      COMMAND gzip -9n -c ${doc} > ${doc}.gz
      DEPENDS ${PROJECT_BINARY_DIR}/${doc}
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  endforeach()
  add_custom_target(docs ALL DEPENDS bcdclock.1.gz changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/bcdclock.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The wall clock on a virtual console: a systemd template unit, where
  # systemd looks under the prefix (/usr/lib/systemd/system for the
  # packages), naming the program where this install puts it, and the
  # script it hands its console over with, in the package's own folder of
  # helpers (/usr/libexec/bcdclock).
  if(wallclockunit)
    configure_file(packaging/bcdclock@.service.in bcdclock@.service @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/bcdclock@.service DESTINATION lib/systemd/system)
    install(PROGRAMS packaging/handover DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/bcdclock)
  endif()

  set(CPACK_GENERATOR DEB)
  if(CROSS_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CROSS_ARCH})
    set(debarch ${CROSS_ARCH})
  else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE debarch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BCDCLOCK_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # --local reads the zone that TZ names from the zone files.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS tzdata)
  set(CPACK_STRIP_FILES ON)
  # Removing the package stops the wall clocks it runs; purging it removes
  # what systemctl made for them under /etc/systemd; an upgrade restarts
  # those that run onto the new program. Installing enables nothing.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
      ${PROJECT_SOURCE_DIR}/packaging/debian/prerm ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "binary-coded-decimal clock for a text console")
  set(CPACK_PACKAGE_DESCRIPTION
"bcdclock shows the time of day on a framed dial of twenty lamps in six
columns, the tens and units of the hours, minutes and seconds, each lamp
worth 8, 4, 2 or 1, with the time in decimal digits below the dial.
It draws in any terminal that speaks the usual escape sequences and UTF-8,
changes at the start of each second and sleeps in between.")

  # An RPM too, from the same build, for the processors the RPM
  # distributions (Fedora, RHEL and its rebuilds, openSUSE) run on: those
  # with an RPM architecture in packaging/architectures.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/architectures row REGEX "^${debarch} ")
  string(REPLACE " " ";" row "${row}")
  list(LENGTH row fields)
  set(rpmarch -)
  if(fields EQUAL 5)
    list(GET row 4 rpmarch)
  endif()
  find_program(RPMBUILD rpmbuild)
  if(RPMBUILD AND NOT rpmarch STREQUAL "-")
    list(APPEND CPACK_GENERATOR RPM)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${rpmarch})
    set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
    set(CPACK_RPM_PACKAGE_RELEASE 1)
    set(CPACK_RPM_PACKAGE_LICENSE MIT)
    set(CPACK_RPM_PACKAGE_URL "${BCDCLOCK_URL}")
    set(CPACK_RPM_PACKAGE_GROUP "Amusements/Graphics")
    set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
    # RPM summaries start with a capital.
    set(CPACK_RPM_PACKAGE_SUMMARY "Binary-coded-decimal clock for a text console")
    set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
    # The package owns its own files and its doc folder, not the system's folders.
    set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
        /usr/share/man /usr/share/man/man1 /usr/lib/systemd /usr/lib/systemd/system /usr/libexec)
    set(CPACK_RPM_USER_FILELIST "%license /usr/share/doc/bcdclock/copyright")
    configure_file(packaging/rpm-changelog.in rpm-changelog @ONLY)
    # Erasing the package stops its wall clocks and disables them, as the
    # Debian package's prerm and postrm do; an upgrade restarts those that
    # run, as its postinst does.
    set(CPACK_RPM_PRE_UNINSTALL_SCRIPT_FILE ${PROJECT_SOURCE_DIR}/packaging/rpm/preun)
    set(CPACK_RPM_POST_UNINSTALL_SCRIPT_FILE ${PROJECT_SOURCE_DIR}/packaging/rpm/postun)
    set(CPACK_RPM_CHANGELOG_FILE "${PROJECT_BINARY_DIR}/rpm-changelog")
    # The same source makes the same package: times from SOURCE_DATE_EPOCH,
    # no build host, and rpmbuild's own stripping (which knows only this
    # machine's processor) left out, since the program is stripped already.
    # No build-id links: they would make the package own folders of
    # /usr/lib that other packages share.
    string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
      "%define packager ${BCDCLOCK_MAINTAINER}"
      "%define _build_id_links none"
      "%define use_source_date_epoch_as_buildtime 1"
      "%define clamp_mtime_to_source_date_epoch 1"
      "%define _buildhost reproducible"
      "%define __os_install_post %{nil}")
  endif()

  # With BCDCLOCK_STATIC (make package), the archive of the static
  # program for any Linux, dist/bcdclock-VERSION-linux-ARCH.tar.gz.
  if(BCDCLOCK_STATIC)
    set(arch ${CMAKE_SYSTEM_PROCESSOR})
    if(arch STREQUAL "arm") # the hard-float ARM of Debian's armhf
      set(arch armhf)
    endif()
    add_custom_target(tarball
      COMMAND ${CMAKE_COMMAND} -DNAME=bcdclock-${PROJECT_VERSION}-linux-${arch}
              -DSOURCE=${PROJECT_SOURCE_DIR} -DBUILD=${PROJECT_BINARY_DIR}
              -P ${PROJECT_SOURCE_DIR}/cmake/tarball.cmake
      VERBATIM)
    add_dependencies(tarball bcdclock)
  endif()
endif()
include(CPack)
