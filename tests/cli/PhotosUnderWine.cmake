cmake_minimum_required(VERSION 3.25)
# Runs bmp2avi.exe under Wine on one photo of each format that Wine's
# imaging component reads (a JPEG turned by Exif Orientation 6, a PNG with
# alpha, a PNG turned by its eXIf chunk, a TIFF, a GIF), made on the host by the producers of the Linux
# tests, and fails unless each fitted frame is Pillow's within the Linux
# tests' tolerance and, where a Linux build is at hand, the Linux tool's
# within a level or two, --pan-zoom gives the same bytes on one thread and
# three, and a photo declaring too many pixels is refused.
#   -DEMULATOR=...  -DBMP2AVI=...  -DPYTHON=...  -DPHOTOS=... (make_slideshow_photos.py)
#   -DCOMPARE=... (compare_slideshow_frames.py)  -DLINUX_BMP2AVI=...  -DWORK=...
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${PYTHON} -c "import PIL" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message(STATUS "skipped: ${PYTHON} has no Pillow (Debian: python3-pil)")
  return()
endif()
execute_process(COMMAND ${PYTHON} ${PHOTOS} "${WORK}" 96 72 fit 204060
                RESULT_VARIABLE status OUTPUT_VARIABLE made ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_slideshow_photos.py failed: ${made}${errors}")
endif()
set(photos "")
foreach(wanted "turned.jpg JPEG" "alpha.png PNG" "turned.png PNG" "scan.tif TIFF" "drawn.gif GIF")
  string(FIND "${made}" "${wanted}\n" at)
  string(REGEX REPLACE " .*" "" name "${wanted}")
  if(at LESS 0)
    message(STATUS "not made: ${name} (${made})")
  else()
    list(APPEND photos "${name}")
  endif()
endforeach()

function(run_bmp2avi)
  execute_process(COMMAND ${EMULATOR} ${BMP2AVI} ${ARGN} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR errors MATCHES "warning")
    message(FATAL_ERROR "bmp2avi ${ARGN} ended with ${status}: ${output}${errors}")
  endif()
endfunction()

execute_process(COMMAND ${EMULATOR} ${BMP2AVI} --version OUTPUT_VARIABLE version ERROR_VARIABLE errors)
if(NOT version MATCHES "\nphotos: JPEG, PNG, [^\n]*TIFF, GIF through Windows Imaging Component\n")
  message(FATAL_ERROR "bmp2avi --version does not name the formats it reads through WIC: ${version}${errors}")
endif()
run_bmp2avi(--fit --size 96x72 --background "#204060" -o show.avi ${photos})
execute_process(COMMAND ${PYTHON} ${COMPARE} show.avi 96 72 3.0 ${photos} WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE compared ERROR_VARIABLE errors)
message(STATUS "mean differences from Pillow's frames:\n${compared}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the frames are not the photos as Pillow shows them: ${compared}${errors}")
endif()

# The Linux tool's frames of the photos it reads (GIF is Windows' alone),
# where a build of it is at hand: the decoders differ by a level or two.
set(linux_reads "")
if(EXISTS "${LINUX_BMP2AVI}")
  execute_process(COMMAND ${LINUX_BMP2AVI} --version OUTPUT_VARIABLE linux_reads ERROR_QUIET)
endif()
if(linux_reads MATCHES "photos: JPEG, PNG, .*TIFF")
  list(REMOVE_ITEM photos drawn.gif)
  run_bmp2avi(--fit --size 96x72 --background "#204060" -o common.avi ${photos})
  execute_process(COMMAND ${LINUX_BMP2AVI} --fit --size 96x72 --background "#204060" -o linux.avi ${photos}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR errors MATCHES "warning")
    message(FATAL_ERROR "the Linux bmp2avi ended with ${status}: ${output}${errors}")
  endif()
  execute_process(COMMAND ${PYTHON} ${COMPARE} --against linux.avi common.avi 96 72 0.5 ${photos}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE compared ERROR_VARIABLE errors)
  message(STATUS "mean differences from the Linux tool's frames:\n${compared}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the frames are not the Linux tool's: ${compared}${errors}")
  endif()
else()
  message(STATUS "no Linux bmp2avi reading JPEG, PNG and TIFF at \"${LINUX_BMP2AVI}\": compared with Pillow's frames alone")
endif()

foreach(threads 1 3)
  run_bmp2avi(--pan-zoom --size 96x72 --hold 0.4 --fade 0.2 --threads ${threads} -o pan-${threads}.avi ${photos})
  file(SHA256 "${WORK}/pan-${threads}.avi" pan${threads})
endforeach()
if(NOT pan1 STREQUAL pan3)
  message(FATAL_ERROR "--pan-zoom gave other bytes on three threads than on one")
endif()
# A photo whose header declares more pixels than allowed is refused before
# anything is allocated for it.
execute_process(COMMAND ${PYTHON} ${PHOTOS} --vast "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_slideshow_photos.py --vast failed")
endif()
execute_process(COMMAND ${EMULATOR} ${BMP2AVI} -o vast.avi alpha.png vast.tif WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors MATCHES "\"vast.tif\" cannot be read as a TIFF: its declared size of 30000 x 30000")
  message(FATAL_ERROR "bmp2avi ended with ${status} on a vast TIFF: ${output}${errors}")
endif()
message(STATUS "bmp2avi.exe read every photo upright, in its colours")
