# Cross-builds the 32-bit Windows DLLs, tools and tests with Debian's
# mingw-w64, for hosts that are 32-bit programs, and runs the programs under
# 32-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(KESTRIO_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwW64Common.cmake)

# The cross-fade must give the same bytes as on x86_64: x87 arithmetic keeps
# 80-bit intermediates and rounds them differently, SSE2 computes in plain
# double like the 64-bit build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
