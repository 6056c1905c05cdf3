# Fails unless the newest released entry of CHANGELOG.md names the project's
# version, so that a version bump cannot go out without its changelog entry.
# Usage: cmake -DCHANGELOG=<path> -DVERSION=<x.y.z> -P check_changelog.cmake

file(STRINGS "${CHANGELOG}" headings REGEX "^## \\[[0-9]+\\.[0-9]+\\.[0-9]+\\]")
if(NOT headings)
  message(FATAL_ERROR "${CHANGELOG} has no version entry")
endif()
list(GET headings 0 newest)
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" newest "${newest}")
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "the newest entry of ${CHANGELOG} is ${newest}; the project is ${VERSION}")
endif()
