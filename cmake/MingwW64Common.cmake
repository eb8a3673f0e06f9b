# What both Windows toolchains share; mingw-w64-x86_64.cmake and
# mingw-w64-i686.cmake set CMAKE_SYSTEM_PROCESSOR and KESTRIO_MINGW_TRIPLE
# and include it.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model, named outright: Debian's mingw-w64 package also
# installs the win32 model and makes it the default, whose libstdc++ has no
# std::mutex for GoogleTest. -DCMAKE_CXX_COMPILER=... still picks another.
if(NOT DEFINED CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER ${KESTRIO_MINGW_TRIPLE}-gcc-posix)
endif()
if(NOT DEFINED CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${KESTRIO_MINGW_TRIPLE}-g++-posix)
endif()
set(CMAKE_RC_COMPILER ${KESTRIO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRIO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread are linked in, so that the DLLs and the
# programs need only the system's own DLLs beside them.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The static runtime's symbol table would triple a release DLL or tool;
# no host reads it.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Wine maps Windows names to Linux ones in the locale's character set; a
# UTF-8 locale lets every name through (and gives the ANSI code page 1252).
find_program(KESTRIO_WINE NAMES wine wine64)
if(KESTRIO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env LC_ALL=C.UTF-8 WINEDEBUG=-all ${KESTRIO_WINE})
endif()
