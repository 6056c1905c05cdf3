# The installed tool as a user runs it, on the nested sample: dumped as JSON
# Lines, encoded back byte for byte into a file with a non-Latin name, and,
# a count made wrong in the JSON is refused, leaving no file.
#   cmake -DDUMP=<misc-dump> [-DEMULATOR=<runner>] -DDATA=<examples/data> -DWORK=<dir>
#         -P nested_roundtrip_test.cmake
set(header "magic:u32 version:u16 name:str")
set(layout "id:u32 source:str n:u16 readings:{at:u64 value:f64 flags:bytes[2]}[n] ntags:u8 tags:str[ntags]")
set(json "${WORK}/nested 日本.jsonl")
set(again "${WORK}/nested 日本 again.bin")
execute_process(
  COMMAND ${EMULATOR} "${DUMP}" -r --json --header "${header}" "${DATA}/nested.bin" "${layout}"
  OUTPUT_FILE "${json}" ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "dump: exit ${status}\n${err}")
endif()
execute_process(
  COMMAND ${EMULATOR} "${DUMP}" --encode "${again}" --header "${header}" "${json}" "${layout}"
  ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "encode: exit ${status}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${DATA}/nested.bin" "${again}"
                RESULT_VARIABLE differ)
if(NOT differ STREQUAL "0")
  message(FATAL_ERROR "the encoded file differs from the sample")
endif()

# Record 3's count of readings made 32767 in the JSON.
file(READ "${json}" text)
string(REPLACE "\"id\":9,\"source\":\"tank\",\"n\":1" "\"id\":9,\"source\":\"tank\",\"n\":32767"
               bad "${text}")
file(WRITE "${WORK}/bad.jsonl" "${bad}")
execute_process(
  COMMAND ${EMULATOR} "${DUMP}" --encode "${WORK}/bad.bin" --header "${header}" "${WORK}/bad.jsonl" "${layout}"
  ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status STREQUAL "1" OR NOT err MATCHES "line 4, field 'readings': has 1 item, but its count \\(field 'n'\\) is 32767")
  message(FATAL_ERROR "encode of a bad count: exit ${status}\n${err}")
endif()
if(EXISTS "${WORK}/bad.bin" OR EXISTS "${WORK}/bad.bin.partial")
  message(FATAL_ERROR "a refused encode left a file")
endif()
