# Cross-builds the 64-bit Windows DLLs, tools and tests with Debian's
# mingw-w64, and runs the programs under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTRIO_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwW64Common.cmake)
