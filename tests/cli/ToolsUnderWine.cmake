cmake_minimum_required(VERSION 3.25)
# Runs bmp2avi.exe and extractppt.exe under Wine with names that the ANSI
# code page (1252) can and cannot represent, and fails unless the tools open
# and create exactly those names and print them as they are.
#   -DEMULATOR=...  -DBMP2AVI=...  -DEXTRACTPPT=...  -DEXAMPLES=...
#   -DPICTURE=... (a whole JPEG)  -DWORK=...
set(folder "${WORK}/Bilder äöü 日本")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${folder}")
file(COPY "${EXAMPLES}/sunset-24bit.bmp" "${EXAMPLES}/rings-8bit.bmp" DESTINATION "${folder}")
file(COPY_FILE "${PICTURE}" "${folder}/Foto 日本1.jpg")
file(WRITE "${folder}/Liste 日本.txt" "sunset-24bit.bmp\nrings-8bit.bmp\n")
# One JFIF header with a little before and after it.
execute_process(COMMAND printf "deck\\377\\330\\377\\340\\000\\020JFIF\\000\\001\\001rest"
                OUTPUT_FILE "${folder}/Vortrag 日本.ppt")

# Runs a tool that must end with EXPECTED_STATUS and print EXPECTED_TEXT on
# standard output (status 0) or standard error (any other).
function(run_tool_ending expectedStatus expectedText)
  execute_process(COMMAND ${EMULATOR} ${ARGN} WORKING_DIRECTORY "${folder}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL expectedStatus)
    message(FATAL_ERROR "${ARGN} ended with ${status}, not ${expectedStatus}: ${output}${errors}")
  endif()
  if(NOT expectedStatus EQUAL 0)
    set(output "${errors}")
  endif()
  string(FIND "${output}" "${expectedText}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${ARGN} printed\n${output}\nwithout \"${expectedText}\"")
  endif()
endfunction()

function(run_tool expectedOutput)
  run_tool_ending(0 "${expectedOutput}" ${ARGN})
endfunction()

function(expect_file name)
  if(NOT EXISTS "${folder}/${name}")
    file(GLOB made RELATIVE "${folder}" "${folder}/*")
    message(FATAL_ERROR "${name} was not created; the folder holds: ${made}")
  endif()
endfunction()

run_tool("Ferien 日本.avi: 2 frames, 160 x 120" ${BMP2AVI} "Liste 日本.txt" "Ferien 日本.avi")
expect_file("Ferien 日本.avi")
run_tool_ending(1 "Ferien 日本.avi exists; give -y to replace it" ${BMP2AVI} "Liste 日本.txt" "Ferien 日本.avi")

run_tool("Folie 日本-1.jpg\n1 picture written" ${EXTRACTPPT} --to-end "Vortrag 日本.ppt" "Folie 日本-")
expect_file("Folie 日本-1.jpg")
# Without a prefix the pictures are named after the input.
run_tool("Vortrag 日本-1.jpg" ${EXTRACTPPT} --to-end "Vortrag 日本.ppt")
expect_file("Vortrag 日本-1.jpg")

# The whole pictures: the name written, then found taken, then replaced.
run_tool("Bild 日本-1.jpg: 8 x 8, 159 bytes" ${EXTRACTPPT} "Foto 日本1.jpg" "Bild 日本-")
expect_file("Bild 日本-1.jpg")
run_tool_ending(1 "'Bild 日本-1.jpg' exists; -y replaces it" ${EXTRACTPPT} "Foto 日本1.jpg" "Bild 日本-")
run_tool("1 picture written" ${EXTRACTPPT} -y "Foto 日本1.jpg" "Bild 日本-")
run_tool_ending(1 "'Foto 日本1.jpg' would replace the input" ${EXTRACTPPT} -y "Foto 日本1.jpg" "Foto 日本")
# Names of each kind: in code page 1252 (é), outside it (Cyrillic, CJK) and
# outside the Basic Multilingual Plane (an emoji, two UTF-16 units). Every
# path the tools take opens them: images given as arguments, inputs,
# prefixes and outputs.
set(names "café" "Привет" "日本語" "🎞")
set(images "")
foreach(name IN LISTS names)
  file(COPY_FILE "${folder}/sunset-24bit.bmp" "${folder}/${name}.bmp")
  list(APPEND images "${name}.bmp")
  file(COPY_FILE "${PICTURE}" "${folder}/${name}.jpg")
  run_tool("${name}-1.jpg: 8 x 8, 159 bytes" ${EXTRACTPPT} -y "${name}.jpg")
  expect_file("${name}-1.jpg")
endforeach()
file(COPY_FILE "${folder}/Vortrag 日本.ppt" "${folder}/🎞.ppt")
run_tool("🎞 Привет-1.jpg\n1 picture written" ${EXTRACTPPT} --to-end "🎞.ppt" "🎞 Привет-")
expect_file("🎞 Привет-1.jpg")
run_tool("Alle 🎞.avi: 4 frames, 160 x 120" ${BMP2AVI} -y -o "Alle 🎞.avi" ${images})
expect_file("Alle 🎞.avi")
# An output that is an input is named in the tool's own UTF-8.
run_tool_ending(1 "🎞.bmp is also an input (entry 2 \"🎞.bmp\")" ${BMP2AVI} -y -o "🎞.bmp" "café.bmp" "🎞.bmp")
run_tool_ending(1 "Liste 日本.txt is also an input (Liste 日本.txt)" ${BMP2AVI} -y "Liste 日本.txt" "Liste 日本.txt")
message(STATUS "both tools kept every name")
