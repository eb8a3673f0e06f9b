cmake_minimum_required(VERSION 3.25)
# Compiles the Windows host programs of the README and the Windows page as a
# reader would: each ```c block that follows a line
# "<!-- windows host: NAME.c -->" is written to NAME.c and built with the
# MinGW C compiler; the host that links the DLLs links their MSVC import
# libraries (.lib), as MSVC's linker would.
#   -DPAGES=a.md;b.md -DCC=... -DINCLUDES=a;b -DLIBRARIES=x.lib;y.lib -DWORK=...
set(text "")
foreach(page IN LISTS PAGES)
  file(READ "${page}" pageText)
  string(APPEND text "${pageText}")
endforeach()
# The code holds semicolons, so the blocks are cut out one at a time rather
# than kept in a CMake list.
set(marker "<!-- windows host: ")
set(names "")
set(rest "${text}")
while(TRUE)
  string(FIND "${rest}" "${marker}" at)
  if(at LESS 0)
    break()
  endif()
  string(LENGTH "${marker}" markerLength)
  math(EXPR at "${at} + ${markerLength}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
  string(FIND "${rest}" " -->\n```c\n" nameEnd)
  string(SUBSTRING "${rest}" 0 ${nameEnd} name)
  math(EXPR codeStart "${nameEnd} + 10")
  string(SUBSTRING "${rest}" ${codeStart} -1 rest)
  string(FIND "${rest}" "```" codeEnd)
  string(SUBSTRING "${rest}" 0 ${codeEnd} code)
  set(source_${name} "${code}")
  list(APPEND names ${name})
endwhile()
list(LENGTH names count)
if(count LESS 2)
  message(FATAL_ERROR "the pages show ${count} Windows host programs, expected two")
endif()
file(MAKE_DIRECTORY "${WORK}")
set(includeFlags "")
foreach(folder IN LISTS INCLUDES)
  list(APPEND includeFlags "-I${folder}")
endforeach()
foreach(name IN LISTS names)
  file(WRITE "${WORK}/${name}" "${source_${name}}")
  string(REGEX REPLACE "\\.c$" ".exe" program "${name}")
  execute_process(
    COMMAND ${CC} -std=c11 -Wall -Wextra -Werror ${includeFlags} "${WORK}/${name}"
            -o "${WORK}/${program}" ${LIBRARIES}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the pages' ${name} does not build:\n${output}")
  endif()
  message(STATUS "the pages' ${name} builds")
endforeach()
