cmake_minimum_required(VERSION 3.25)
# Runs extractppt.exe under Wine and the Linux extractppt of LINUX_BUILD on
# the documents LibreOffice made for that build's tests, and fails unless
# both give the same status, the same lines on standard output and standard
# error, and the same files, byte for byte: the containers are read alike.
#   -DEMULATOR=...  -DEXTRACTPPT=... (the .exe)  -DLINUX_BUILD=...  -DWORK=...
set(linuxTool "${LINUX_BUILD}/bin/extractppt")
set(documents "${LINUX_BUILD}/tests/pictures/documents")
if(NOT EXISTS "${linuxTool}" OR NOT EXISTS "${documents}/deck.pptx")
  message(STATUS "skipped: no Linux build with its test documents at ${LINUX_BUILD} "
                 "(build it and run its TestDocuments.Make first, or set KESTRIO_LINUX_BUILD)")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")

# Runs one tool in a folder of its own on a copy of the document; sets
# <side>_status, <side>_out, <side>_err and <side>_files (name:sha256 ...).
function(run_side side command document)
  set(folder "${WORK}/${side}")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  get_filename_component(name "${document}" NAME)
  file(COPY_FILE "${document}" "${folder}/${name}")
  execute_process(COMMAND ${command} ${ARGN} "${name}" pic- WORKING_DIRECTORY "${folder}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # The C runtime of Windows ends its lines in CR LF.
  string(REPLACE "\r" "" out "${out}")
  string(REPLACE "\r" "" err "${err}")
  file(GLOB written RELATIVE "${folder}" "${folder}/pic-*")
  list(SORT written)
  set(files "")
  foreach(file IN LISTS written)
    file(SHA256 "${folder}/${file}" sum)
    list(APPEND files "${file}:${sum}")
  endforeach()
  set(${side}_status "${status}" PARENT_SCOPE)
  set(${side}_out "${out}" PARENT_SCOPE)
  set(${side}_err "${err}" PARENT_SCOPE)
  set(${side}_files "${files}" PARENT_SCOPE)
endfunction()

function(expect_alike document)
  run_side(linux "${linuxTool}" "${document}" ${ARGN})
  run_side(windows "${EMULATOR};${EXTRACTPPT}" "${document}" ${ARGN})
  foreach(part status out err files)
    if(NOT "${linux_${part}}" STREQUAL "${windows_${part}}")
      message(FATAL_ERROR "extractppt ${ARGN} ${document}: its ${part} differs\n"
                          "Linux:\n${linux_${part}}\nWindows:\n${windows_${part}}")
    endif()
  endforeach()
  list(LENGTH linux_files count)
  if(count EQUAL 0)
    message(FATAL_ERROR "extractppt ${ARGN} ${document} wrote no picture on either side:\n${linux_out}${linux_err}")
  endif()
  message(STATUS "${document} ${ARGN}: ${count} files alike")
endfunction()

foreach(name deck.pptx deck.ppt deck.odp report.doc report.docx book.xls book.xlsx)
  if(EXISTS "${documents}/${name}")
    expect_alike("${documents}/${name}")
    # The manifest too: the same fields, names, slides and sums.
    expect_alike("${documents}/${name}" --json)
  endif()
endforeach()
# Every picture type, where the Linux build could make them.
foreach(name mixed.pptx mixed.ppt mixed.odp mixed.doc mixed.docx mixed.odt mixed.xls mixed.xlsx)
  if(EXISTS "${documents}/types/${name}")
    expect_alike("${documents}/types/${name}" --all)
    expect_alike("${documents}/types/${name}" --all --json)
  endif()
endforeach()
