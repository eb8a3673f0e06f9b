# kestrio_tool_library(TOOL NAME MISSING
#                      HEADER file FOLDER folder [NAMED_BY_FOLDER] | MODULE pkg-config-module
#                      WITH sources... [WITHOUT sources...] [DEFINE])
# Builds TOOL with the sources WITH against the library where it is found,
# with WITHOUT where not, saying MISSING; DEFINE gives TOOL
# KESTRIO_HAVE_<NAME>, and KESTRIO_HAVE_<NAME> is set for the tests.
# NAMED_BY_FOLDER: the sources include the header as <folder/file>.
function(kestrio_tool_library tool name missing)
  cmake_parse_arguments(PARSE_ARGV 3 library "DEFINE;NAMED_BY_FOLDER" "HEADER;FOLDER;MODULE" "WITH;WITHOUT")
  set(found OFF)
  if(library_HEADER)
    # A header-only library is the same for every target: a cross build
    # takes it from the host's FOLDER of /usr/include, that folder alone.
    if(library_NAMED_BY_FOLDER)
      find_path(KESTRIO_${name}_INCLUDE_DIR ${library_FOLDER}/${library_HEADER})
    else()
      find_path(KESTRIO_${name}_INCLUDE_DIR ${library_HEADER} PATH_SUFFIXES ${library_FOLDER})
    endif()
    if(NOT KESTRIO_${name}_INCLUDE_DIR AND CMAKE_CROSSCOMPILING
       AND EXISTS /usr/include/${library_FOLDER}/${library_HEADER})
      if(library_NAMED_BY_FOLDER)
        # The folder is named in the includes: a folder of the build holds
        # a link to it, so the host's other headers stay out of sight.
        set(root ${CMAKE_BINARY_DIR}/host-headers/${name})
        file(MAKE_DIRECTORY ${root})
        file(CREATE_LINK /usr/include/${library_FOLDER} ${root}/${library_FOLDER} SYMBOLIC)
        set(KESTRIO_${name}_INCLUDE_DIR ${root} CACHE PATH "The folder that holds ${library_FOLDER}/${library_HEADER}" FORCE)
      else()
        set(KESTRIO_${name}_INCLUDE_DIR /usr/include/${library_FOLDER} CACHE PATH "The folder that holds ${library_HEADER}" FORCE)
      endif()
    endif()
    if(KESTRIO_${name}_INCLUDE_DIR)
      target_include_directories(${tool} SYSTEM PRIVATE ${KESTRIO_${name}_INCLUDE_DIR})
      set(found ON)
    endif()
  elseif(library_MODULE)
    # The build machine's .pc files describe its own libraries: a cross
    # build uses pkg-config only where PKG_CONFIG_LIBDIR points at the target's.
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND AND (NOT CMAKE_CROSSCOMPILING OR DEFINED ENV{PKG_CONFIG_LIBDIR}))
      pkg_check_modules(KESTRIO_${name} QUIET IMPORTED_TARGET GLOBAL ${library_MODULE})
    endif()
    if(KESTRIO_${name}_FOUND)
      target_link_libraries(${tool} PRIVATE PkgConfig::KESTRIO_${name})
      set(found ON)
    endif()
  endif()
  if(found)
    target_sources(${tool} PRIVATE ${library_WITH})
    if(library_DEFINE)
      target_compile_definitions(${tool} PRIVATE KESTRIO_HAVE_${name})
    endif()
  else()
    message(STATUS "${tool}: ${missing}")
    target_sources(${tool} PRIVATE ${library_WITHOUT})
  endif()
  set(KESTRIO_HAVE_${name} ${found} PARENT_SCOPE)
endfunction()
