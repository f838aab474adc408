# Cross build for another Debian architecture with Debian's cross compilers
# (g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf, g++-i686-linux-gnu):
#   cmake -S . -B build-deb-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DCROSS_ARCH=arm64
# The target's C and C++ libraries are Debian's own multiarch packages
# (libc6:arm64, libstdc++6:arm64), which the package's Depends are computed from.
set(CMAKE_SYSTEM_NAME Linux)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_ARCH)
if(CROSS_ARCH STREQUAL "arm64")
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(triplet aarch64-linux-gnu)
elseif(CROSS_ARCH STREQUAL "armhf")
  set(CMAKE_SYSTEM_PROCESSOR arm)
  set(triplet arm-linux-gnueabihf)
elseif(CROSS_ARCH STREQUAL "i386")
  set(CMAKE_SYSTEM_PROCESSOR i686)
  set(triplet i686-linux-gnu)
else()
  message(FATAL_ERROR "CROSS_ARCH must be arm64, armhf or i386, not '${CROSS_ARCH}'")
endif()
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
