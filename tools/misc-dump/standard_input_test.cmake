# misc-dump reading standard input as bytes: records whose bytes are CR, LF
# and Ctrl-Z come out as stored, which a text-mode standard input (the
# default on Windows) would not give: it drops a CR before an LF and ends
# the input at Ctrl-Z.
#   cmake -DDUMP=<misc-dump> [-DEMULATOR=<runner>] -DWORK=<dir> -P standard_input_test.cmake
string(ASCII 13 10 26 10 10 13 13 10 bytes)
file(WRITE "${WORK}/crlf.bin" "${bytes}")
execute_process(
  COMMAND ${EMULATOR} "${DUMP}" -r - n:u32
  INPUT_FILE "${WORK}/crlf.bin"
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
# Standard output is text on Windows: its line ends are CR LF there.
string(REPLACE "\r" "" out "${out}")
set(expected "record 1 @0: n=169478669\nrecord 2 @4: n=168627466\n")
if(NOT status STREQUAL "0" OR NOT out STREQUAL expected)
  message(FATAL_ERROR "misc-dump on standard input: exit ${status}\n${out}${err}\nexpected:\n${expected}")
endif()
