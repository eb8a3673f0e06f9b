# Installs the package files (CMake config, pkg-config, licence) and sets up
# CPack: Debian packages on Linux, one .zip per architecture on Windows.

set(KESTRIO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KESTRIO)
include(CMakePackageConfigHelpers)
install(EXPORT KESTRIOTargets NAMESPACE KESTRIO:: DESTINATION ${KESTRIO_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KESTRIOConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KESTRIOConfig.cmake INSTALL_DESTINATION ${KESTRIO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KESTRIOConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KESTRIOConfig.cmake ${PROJECT_BINARY_DIR}/KESTRIOConfigVersion.cmake
  DESTINATION ${KESTRIO_CMAKE_DIR} COMPONENT development)

# pkg-config files, relocatable: the prefix is found from the file's place
# (lib/pkgconfig, or lib/x86_64-linux-gnu/pkgconfig under /usr).
string(REGEX REPLACE "[^/]+" ".." KESTRIO_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
foreach(pc kestrio-avi:KESTRIOAVI kestrio-pptextract:KESTRIOPPTEXTRACT)
  string(REPLACE ":" ";" pc "${pc}")
  list(GET pc 0 KESTRIO_PC_NAME)
  list(GET pc 1 KESTRIO_PC_LIBRARY)
  if(KESTRIO_PC_LIBRARY STREQUAL "KESTRIOAVI")
    set(KESTRIO_PC_DESCRIPTION "A list of BMP images becomes an uncompressed AVI video (BMP2AVI)")
  else()
    set(KESTRIO_PC_DESCRIPTION "Copies the JFIF pictures of any file out to .jpg files (ExtractPPT)")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kestrio.pc.in ${PROJECT_BINARY_DIR}/${KESTRIO_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${KESTRIO_PC_NAME}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()

# On Windows they stand at the top of the zip, where its users look.
if(WIN32)
  set(KESTRIO_DOC_DIR .)
else()
  set(KESTRIO_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${KESTRIO_DOC_DIR} COMPONENT runtime)
# The README links to these pages by relative path: they travel with it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${KESTRIO_DOC_DIR} COMPONENT runtime)

set(CPACK_PACKAGE_NAME kestrio)
set(CPACK_PACKAGE_VENDOR "KESTRIO")
set(CPACK_PACKAGE_CONTACT "KESTRIO developers <kestrio@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BMP images to AVI video, and JFIF pictures out of any file")
set(CPACK_PACKAGE_DESCRIPTION "KESTRIOAVI turns a list of BMP images into an uncompressed AVI video;
KESTRIOPPTEXTRACT copies the JFIF pictures of any file out to .jpg files.
License: MIT (LICENSE, installed beside README.md).")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  # One archive per architecture, everything in it, in a folder of its name.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME windows-x64)
  else()
    set(CPACK_SYSTEM_NAME windows-x86)
  endif()
  set(CPACK_STRIP_FILES OFF)
else()
  # libkestrio1: the two shared libraries; libkestrio-dev: headers, the
  # development links, CMake and pkg-config files; kestrio-tools: bmp2avi and
  # extractppt.
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkestrio${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkestrio-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libkestrio${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kestrio-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION graphics)
  set(CPACK_COMPONENTS_ALL runtime development tools)
endif()
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "The KESTRIOAVI and KESTRIOPPTEXTRACT shared libraries")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Headers, CMake and pkg-config files of the KESTRIO libraries")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "bmp2avi and extractppt, the KESTRIO libraries' jobs at the command line")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
# A parent project that adds this one makes its own packages.
if(PROJECT_IS_TOP_LEVEL)
  include(CPack)
endif()
