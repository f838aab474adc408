# A 32-bit Unix system counts time in a 32-bit time_t by default, which
# runs out on 2038-01-19 03:14:07 UTC: from then on the clock could not be
# read at all. glibc 2.34 and later give a 64-bit time_t on request (which
# needs 64-bit file offsets too); 64-bit systems have it anyway.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_TIME_BITS=64 _FILE_OFFSET_BITS=64)
  set(CMAKE_REQUIRED_DEFINITIONS -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64)
endif()
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#include <ctime>
static_assert(sizeof(std::time_t) >= 8);
int main() {}" BCDCLOCK_TIME64)
unset(CMAKE_REQUIRED_DEFINITIONS)
if(NOT BCDCLOCK_TIME64)
  message(WARNING "time_t has 32 bits on this platform: the clock will stop showing the time "
                  "on 2038-01-19 at 03:14:08 UTC. A C library with a 64-bit time_t "
                  "(glibc 2.34 or later) avoids that.")
endif()
