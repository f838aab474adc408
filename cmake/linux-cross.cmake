# Cross build for another Debian architecture of packaging/architectures
# with Debian's cross compiler for it (g++-aarch64-linux-gnu, say):
#   cmake -S . -B build-deb-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake -DCROSS_ARCH=arm64
# The target's C and C++ libraries are Debian's own multiarch packages
# (libc6:arm64, libstdc++6:arm64), which the package's Depends are computed from.
set(CMAKE_SYSTEM_NAME Linux)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CROSS_ARCH)
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../packaging/architectures" row REGEX "^${CROSS_ARCH} ")
if(NOT CROSS_ARCH OR NOT row)
  message(FATAL_ERROR "CROSS_ARCH must be an architecture of packaging/architectures, not '${CROSS_ARCH}'")
endif()
string(REPLACE " " ";" row "${row}")
list(GET row 1 triplet)
list(GET row 2 CMAKE_SYSTEM_PROCESSOR)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
