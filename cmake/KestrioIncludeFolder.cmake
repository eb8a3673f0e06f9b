# kestrio_include_folder(TARGET FOLDER)
#
# Lets TARGET and what links it include "FOLDER/Name.h" and nothing else of
# the source tree: the include root is a folder of the build tree that holds
# a link to FOLDER alone, so code that links the extraction cannot reach the
# conversion's headers by accident, and no product code reaches tests/.
function(kestrio_include_folder target folder)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${folder})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()
