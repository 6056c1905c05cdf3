# A plain configure of this source tree on a machine without GoogleTest (made
# so by CMAKE_DISABLE_FIND_PACKAGE_GTest): it must say that GoogleTest was not
# found and go on without the tests; with -DMISC_BUILD_TESTS=ON it must stop.
# Usage: cmake -DSOURCE_DIR=<misc> -DWORK_DIR=<dir> -DGENERATOR=<generator>
#              -P without_gtest.cmake
file(REMOVE_RECURSE "${WORK_DIR}")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/plain" -G "${GENERATOR}"
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a plain configure without GoogleTest failed:\n${out}${err}")
endif()
if(NOT err MATCHES "GoogleTest was not found")
  message(FATAL_ERROR "a plain configure without GoogleTest did not say so:\n${err}")
endif()
file(STRINGS "${WORK_DIR}/plain/CMakeCache.txt" tests REGEX "^MISC_BUILD_TESTS:BOOL=")
if(NOT tests STREQUAL "MISC_BUILD_TESTS:BOOL=OFF")
  message(FATAL_ERROR "a plain configure without GoogleTest left ${tests}")
endif()

# Asked for, on a fresh folder and on the folder above: an error either way.
foreach(folder asked plain)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/${folder}" -G "${GENERATOR}"
            -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DMISC_BUILD_TESTS=ON
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0 OR NOT err MATCHES "The tests of misc need GoogleTest, which was not found")
    message(FATAL_ERROR "-DMISC_BUILD_TESTS=ON without GoogleTest (${folder}) did not stop:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
