# The archive of the static program for any Linux, dist/NAME.tar.gz: one
# folder, NAME, holding the program, its man page, README.md and LICENSE.
# The same source makes the same archive: names sorted, owned by root,
# modes set here, times from SOURCE_DATE_EPOCH (the last commit's, which
# the Makefile sets), no name or time in the gzip header.
#   cmake -DNAME=bcdclock-1.0-linux-x86_64 -DSOURCE=. -DBUILD=build-static-amd64 -P cmake/tarball.cmake
set(stage ${BUILD}/tarball)
file(REMOVE_RECURSE ${stage})
file(COPY ${BUILD}/bcdclock ${BUILD}/bcdclock.1 ${SOURCE}/README.md ${SOURCE}/LICENSE
     DESTINATION ${stage}/${NAME})
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP epoch %s UTC)
endif()
file(MAKE_DIRECTORY ${SOURCE}/dist)
execute_process(
  COMMAND tar --sort=name --mtime=@${epoch} --owner=0 --group=0 --numeric-owner
          --mode=u=rwX,go=rX --format=gnu -C ${stage} -cf - ${NAME}
  COMMAND gzip -9n
  OUTPUT_FILE ${SOURCE}/dist/${NAME}.tar.gz
  RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  file(REMOVE ${SOURCE}/dist/${NAME}.tar.gz)
  message(FATAL_ERROR "tar and gzip failed (${results}): no ${NAME}.tar.gz")
endif()
message(STATUS "made dist/${NAME}.tar.gz")
