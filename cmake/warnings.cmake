# Warning flags for the project's own targets. They are attached PRIVATE, so a
# consumer of the library never inherits them.

option(MISC_WARNINGS_AS_ERRORS "Treat compiler warnings as errors in the project's own targets" OFF)

set(MISC_GCC_CLANG_WARNINGS
    -Wall
    -Wextra
    -Wpedantic
    -Wshadow
    -Wconversion
    -Wsign-conversion
    -Wold-style-cast
    -Wnon-virtual-dtor
    -Woverloaded-virtual
    -Wcast-align
    -Wnull-dereference
    -Wdouble-promotion
    -Wformat=2
    -Wimplicit-fallthrough
    -Wmissing-declarations)

function(misc_set_warnings target)
  if(MSVC)
    # /utf-8: the sources are UTF-8, whatever the code page of the machine.
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
    if(MISC_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE ${MISC_GCC_CLANG_WARNINGS})
    if(MISC_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
