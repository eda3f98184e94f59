# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX threads,
# which Qt needs). Used for the program and for the libraries built by
# scripts/windows-toolchain.sh; OZ_WINDOWS_PREFIX names where those are.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_oz_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_oz_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_oz_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_oz_triple}-windres)
set(CMAKE_AR ${_oz_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_oz_triple}-ranlib CACHE FILEPATH "")

# Where the cross-built libraries live (also read by try_compile projects).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OZ_WINDOWS_PREFIX)
if(NOT OZ_WINDOWS_PREFIX AND DEFINED ENV{OZ_WINDOWS_PREFIX})
  set(OZ_WINDOWS_PREFIX $ENV{OZ_WINDOWS_PREFIX})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_oz_triple})
if(OZ_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${OZ_WINDOWS_PREFIX}/qt ${OZ_WINDOWS_PREFIX}/openssl
       ${OZ_WINDOWS_PREFIX}/mariadb)
endif()
# Programs run on the build machine; libraries and headers come from the
# Windows side only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under Wine (Debian's wrapper picks its 64-bit loader)
# when CTest or CMake starts them.
find_program(OZ_WINE wine)
if(OZ_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OZ_WINE})
endif()
