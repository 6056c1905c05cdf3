# Installs the build in BUILD_DIR into PREFIX, emptied first, so that nothing
# from an earlier install stands in for a file the install rules lost.
# Usage: cmake -DBUILD_DIR=<build> -DPREFIX=<prefix> -P install_fresh.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed: ${result}")
endif()
