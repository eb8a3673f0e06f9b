# Fails unless the shared library LIBRARY defines exactly one dynamic symbol,
# named EXPORT.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "${EXPORT}")
  message(FATAL_ERROR "${LIBRARY} exports [${names}], expected exactly [${EXPORT}]")
endif()
message(STATUS "${LIBRARY} exports exactly ${EXPORT}")
