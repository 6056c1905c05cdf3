# Test registration for every folder of the project. Included once from the
# top-level CMakeLists.txt when anything registers tests; it enables testing
# and defines:
#
#   misc_register_test(<name> COMMAND <command> [<arg>...]
#                      [LABELS <label>...] [ENVIRONMENT <VAR=value>...]
#                      [WORKING_DIRECTORY <dir>])
#     One ctest entry. When the command is an executable target of a cross
#     build, ctest runs it through CMAKE_CROSSCOMPILING_EMULATOR and the entry
#     waits for the emulator to be ready (fixture `emulator`).
#
#   misc_add_test(<name> <source>... [LIBRARIES <lib>...]
#                 [LABELS <label>...] [ENVIRONMENT <VAR=value>...])
#     A GoogleTest executable built from the sources, linked with the library
#     and GoogleTest (misc_test_support, from tests/CMakeLists.txt) and the
#     LIBRARIES, with the project's warnings, registered as one ctest entry
#     labelled `unit` and the LABELS. The caller may add sources, libraries
#     and definitions to the target <name> afterwards.

include_guard(GLOBAL)
enable_testing()

# Under Wine the first start creates the Wine prefix; tests started in parallel
# before it exists can fail, so one setup step creates it first. That step also
# starts the Wine server and the prefix's service processes, detached from
# ctest's pipes and kept for the run: a long-lived process that a test starts
# inherits that test's output pipe, and ctest waits for the pipe to close, so
# the test that happened to start the server would last as long as the server
# (seconds in a serial run, the whole run in a parallel one, where it then
# times out and its kill takes the server down under the other tests). It then
# starts tests/support/emulator_keeper.cpp, as detached, which keeps one
# program of the prefix alive until the cleanup step removes its file: without
# it Wine winds the services down whenever a test ends, and in a new prefix
# each test then took seconds to start instead of a tenth of one. Other
# emulators (qemu-user) need no setup: the fixture then has no setup step and
# the tests that require it simply run.
if(CMAKE_CROSSCOMPILING_EMULATOR AND MISC_PLATFORM STREQUAL "win32")
  find_program(MISC_WINESERVER NAMES wineserver REQUIRED)
  set(setup "\"$0\" -p60 </dev/null >/dev/null 2>&1; \"$1\" wineboot --init </dev/null >/dev/null 2>&1")
  set(keeper "")
  if(MISC_BUILD_TESTS)  # A build of the library or the tool alone builds no test helper.
    add_executable(misc_emulator_keeper ${PROJECT_SOURCE_DIR}/tests/support/emulator_keeper.cpp)
    target_compile_features(misc_emulator_keeper PRIVATE cxx_std_17)
    misc_set_warnings(misc_emulator_keeper)
    string(APPEND setup
      "; : >emulator_keeper.run; \"$1\" \"$2\" emulator_keeper.run </dev/null >/dev/null 2>&1 &")
    set(keeper $<TARGET_FILE:misc_emulator_keeper>)
    add_test(NAME emulator_done COMMAND ${CMAKE_COMMAND} -E rm -f emulator_keeper.run)
    set_tests_properties(emulator_done PROPERTIES FIXTURES_CLEANUP emulator LABELS setup)
  endif()
  add_test(NAME emulator_ready COMMAND sh -c "${setup}"
    ${MISC_WINESERVER} ${CMAKE_CROSSCOMPILING_EMULATOR} ${keeper})
  set_tests_properties(emulator_ready PROPERTIES FIXTURES_SETUP emulator LABELS setup)
  unset(setup)
  unset(keeper)
endif()

function(misc_register_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY" "COMMAND;LABELS;ENVIRONMENT")
  if(NOT arg_COMMAND)
    message(FATAL_ERROR "misc_register_test(${name}): COMMAND is required")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "misc_register_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(where "")
  if(arg_WORKING_DIRECTORY)
    set(where WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}")
  endif()
  add_test(NAME ${name} COMMAND ${arg_COMMAND} ${where})
  if(arg_LABELS)
    set_property(TEST ${name} APPEND PROPERTY LABELS ${arg_LABELS})
  endif()
  if(arg_ENVIRONMENT)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${arg_ENVIRONMENT})
  endif()
  # add_test runs an executable target through the emulator; only such
  # entries need it to be ready.
  list(GET arg_COMMAND 0 program)
  if(CMAKE_CROSSCOMPILING_EMULATOR AND TARGET ${program})
    get_target_property(type ${program} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED emulator)
    endif()
  endif()
endfunction()

function(misc_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;LABELS;ENVIRONMENT")
  if(NOT TARGET misc_test_support)
    message(FATAL_ERROR "misc_add_test(${name}) needs the tests (MISC_BUILD_TESTS)")
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE misc_test_support ${arg_LIBRARIES})
  misc_set_warnings(${name})
  misc_register_test(${name} COMMAND ${name} LABELS unit ${arg_LABELS}
                     ENVIRONMENT ${arg_ENVIRONMENT})
endfunction()
