// Compiled, never run: one Write or Read of a value of MISC_STORED_TYPE, the
// call given by MISC_STORED_CALL (writer.Write or reader.Read). tests/ builds
// it once per case: with a type that has a stored form it is part of the
// normal build and must compile warning-free; with bool and the other types
// that have none, a test builds it and expects the compiler to reject it. The
// same file compiling for `long` shows that a rejection comes from the type.

#include <cstdint>

#include "misc/basictypes/oxBasicTypesWriter.h"
#include "misc/basictypes/oxCompilerBIBasicTypes.h"

namespace stored_form_check {

enum PlainEnum { kPlainValue = 1 };

void StoreOrLoad([[maybe_unused]] misc::oxBasicTypesWriter& writer,
                 [[maybe_unused]] misc::oxCompilerBIBasicTypes& reader);

void StoreOrLoad([[maybe_unused]] misc::oxBasicTypesWriter& writer,
                 [[maybe_unused]] misc::oxCompilerBIBasicTypes& reader) {
  MISC_STORED_TYPE value{};
  MISC_STORED_CALL(value);
}

}  // namespace stored_form_check
