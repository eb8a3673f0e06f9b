# kestrio_c_library(NAME EXPORT_NAME name CORE target SHIM source
#                   DESCRIPTION text)
#
# Makes one of the plain-C shared libraries the same way as the other: the
# shim SHIM over the static CORE, with hidden visibility and --no-undefined,
# exporting only the function named in NAME.map (ELF) or NAME.def (Windows)
# beside the caller's CMakeLists.txt, carrying the public include folder,
# versioned as the project, and installed with include/NAME.h as
# KESTRIO::EXPORT_NAME. On Windows it also gets a version resource and an
# MSVC import library NAME.lib.
function(kestrio_c_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORT_NAME;CORE;SHIM;DESCRIPTION" "")
  add_library(${name} SHARED ${arg_SHIM})
  add_library(KESTRIO::${arg_EXPORT_NAME} ALIAS ${name})
  target_link_libraries(${name} PRIVATE ${arg_CORE})
  target_link_libraries(${name} PUBLIC kestrio_public_headers)
  target_compile_definitions(${name} PRIVATE ${name}_BUILD)
  set_target_properties(${name} PROPERTIES
    EXPORT_NAME ${arg_EXPORT_NAME}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

  if(WIN32)
    set(def ${CMAKE_CURRENT_SOURCE_DIR}/${name}.def)
    target_sources(${name} PRIVATE ${def})
    kestrio_version_resource(${name} "${arg_DESCRIPTION}" VFT_DLL ${name}.dll)
    kestrio_msvc_import_library(${name} ${def})
  else()
    set(map ${CMAKE_CURRENT_SOURCE_DIR}/${name}.map)
    # The function is the only dynamic symbol: the version script hides the
    # rest, nothing of the static libraries linked in is re-exported, and a
    # symbol left undefined fails the link instead of the host's dlopen.
    target_link_options(${name} PRIVATE
      "LINKER:--version-script=${map}"
      "LINKER:--exclude-libs,ALL")
    # clang's ThreadSanitizer runtime lives in the host program, which the
    # library's sanitizer calls reach only once loaded.
    if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize=thread")
      target_link_options(${name} PRIVATE "LINKER:--no-undefined")
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()

  install(TARGETS ${name} EXPORT KESTRIOTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/include/${name}.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
  if(WIN32)
    install(FILES ${def} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  endif()
endfunction()

# Gives a Windows program or DLL a VERSIONINFO resource: the product, the
# project's version and DESCRIPTION; TYPE is VFT_DLL or VFT_APP.
function(kestrio_version_resource target description type fileName)
  set(KESTRIO_RC_DESCRIPTION "${description}")
  set(KESTRIO_RC_TYPE ${type})
  set(KESTRIO_RC_INTERNAL_NAME ${target})
  set(KESTRIO_RC_FILE_NAME ${fileName})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# An import library in the form MSVC's linker reads, beside MinGW's .dll.a,
# made from the same .def by llvm-dlltool.
function(kestrio_msvc_import_library target def)
  find_program(KESTRIO_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
  if(NOT KESTRIO_DLLTOOL)
    message(STATUS "llvm-dlltool not found (apt-get install llvm): no MSVC import library ${target}.lib")
    return()
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(machine i386:x86-64)
  else()
    set(machine i386)
  endif()
  set(lib ${PROJECT_BINARY_DIR}/lib/${target}.lib)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${KESTRIO_DLLTOOL} -m ${machine} -d ${def} -D ${target}.dll -l ${lib}
    BYPRODUCTS ${lib}
    VERBATIM)
  install(FILES ${lib} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endfunction()
