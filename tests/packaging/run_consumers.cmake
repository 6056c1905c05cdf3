# Runs each consumer program of a packaging test in turn, from the build
# folder of the consumer project; the first that fails fails the test.
# Usage: cmake -DPROGRAMS=<name>,<name>... -P run_consumers.cmake
string(REPLACE "," ";" programs "${PROGRAMS}")
foreach(program IN LISTS programs)
  execute_process(COMMAND "./${program}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} failed: ${result}")
  endif()
endforeach()
