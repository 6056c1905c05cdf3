# Install rules: the public headers, the static libraries, the exported
# targets misc::misc and misc::files (the file streams) with a package
# configuration and version file for find_package(misc CONFIG), and a
# pkg-config file for each (misc, misc-files).
#
# Only the headers of the HEADERS file set of the target are installed: every
# header of misc/ outside an internal/ folder (CMakeLists.txt). The platform
# layer and each folder's private headers live under internal/ and stay out.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MISC_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/misc" CACHE STRING
    "Where the CMake package files of misc are installed, relative to the prefix")
mark_as_advanced(MISC_INSTALL_CMAKEDIR)

install(TARGETS misc misc_files
  EXPORT miscTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  FILE_SET HEADERS DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

install(EXPORT miscTargets
  NAMESPACE misc::
  DESTINATION "${MISC_INSTALL_CMAKEDIR}")

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/miscConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/miscConfig.cmake"
  INSTALL_DESTINATION "${MISC_INSTALL_CMAKEDIR}")

# Before 1.0.0 a new minor version may break the interface, so a request for
# 0.x accepts only 0.x.*; from 1.0.0 on, the major version decides.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(_misc_compatibility SameMinorVersion)
else()
  set(_misc_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/miscConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY ${_misc_compatibility})
unset(_misc_compatibility)

install(FILES
  "${PROJECT_BINARY_DIR}/miscConfig.cmake"
  "${PROJECT_BINARY_DIR}/miscConfigVersion.cmake"
  DESTINATION "${MISC_INSTALL_CMAKEDIR}")

# pkg-config: the library is static, so what the port needs from the system
# (its port.cmake: the thread library on POSIX systems) goes into Libs, not
# only Libs.private. The options that misc::misc carries for a shared library
# built on it go into the file under the target's own conditions
# (MISC_EXCLUDE_LIBS_IF, MISC_HIDDEN_INLINES_IF in CMakeLists.txt), evaluated
# for this build's compiler and platform when the file is generated.
set(MISC_PC_SYSTEM_LIBS "$<${MISC_EXCLUDE_LIBS_IF}:-Wl,--exclude-libs,${MISC_ARCHIVE_NAME}>")
if(MISC_PORT_PC_LIBS)
  string(APPEND MISC_PC_SYSTEM_LIBS " ${MISC_PORT_PC_LIBS}")
endif()
set(MISC_PC_CFLAGS "$<${MISC_HIDDEN_INLINES_IF}: -fvisibility-inlines-hidden>")
# The file finds the prefix from its own place, so it stays right when the
# install is moved or made with `cmake --install --prefix`.
file(RELATIVE_PATH MISC_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" MISC_PC_TO_PREFIX "${MISC_PC_TO_PREFIX}")
configure_file(
  "${CMAKE_CURRENT_LIST_DIR}/misc.pc.in"
  "${PROJECT_BINARY_DIR}/misc.pc.in"
  @ONLY)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/misc.pc" INPUT "${PROJECT_BINARY_DIR}/misc.pc.in"
  TARGET misc)
install(FILES "${PROJECT_BINARY_DIR}/misc.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# The file streams: their library, then the core's (Requires).
set(MISC_FILES_PC_LIBS "$<${MISC_EXCLUDE_LIBS_IF}:-Wl,--exclude-libs,${MISC_FILES_ARCHIVE_NAME}>")
configure_file(
  "${CMAKE_CURRENT_LIST_DIR}/misc-files.pc.in"
  "${PROJECT_BINARY_DIR}/misc-files.pc.in"
  @ONLY)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/misc-files.pc"
  INPUT "${PROJECT_BINARY_DIR}/misc-files.pc.in" TARGET misc_files)
install(FILES "${PROJECT_BINARY_DIR}/misc-files.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
