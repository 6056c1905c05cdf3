// A shared library built on the library the way the README shows: it links
// misc::misc and nothing else, with no version script and no visibility
// flags of its own (as a DLL, it names its two functions in unload_module.def).
// The build compiles it unoptimized and optimized. The test loads and unloads
// it; whether it really goes away shows in gRounds, which starts at zero again
// only in a fresh mapping.

#include <cstdint>
#include <cwchar>
#include <string>

#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/exceptions/conversions.h"
#include "misc/exceptions/oxmiscException.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "misc/strings/oxString.h"
#include "misc/sync/oxMutex.h"

namespace {

int gRounds = 0;

}  // namespace

extern "C" {

// The number of calls since this copy of the module was loaded, or -1 when
// the library misbehaved inside it. Uses each subsystem once so that most of
// the archive is linked in and the headers' inline code is instantiated here:
// the process lock, text, a memory stream read back by the reader, a number
// converted at run time, and a catalogue error thrown and caught inside.
int misc_unload_round();

// Throws the catalogue error 2578 out of the module, to be caught by the host.
void misc_unload_throw();

int misc_unload_round() {
  misc::oxScopedLock lock(misc::GetProcessLock());
  misc::oxString text(L"round ");
  text += L"x";
  misc::oxMemoryIOStream stream(4);
  const std::string& narrow = text.GetNarrowString();
  std::uint64_t count = narrow.size();
  stream.Write(narrow.data(), count);
  if (count != narrow.size() || stream.GetSize() != narrow.size()) return -1;
  stream.SetPosition(0);
  misc::oxCompilerBIBasicTypes reader(&stream, misc::oxStoredEncoding{});
  std::uint32_t firstFour = 0;
  reader.Read(firstFour);
  // "roun" little-endian, as the digits of its value. Compared with the C
  // function: clang exports a module's own instantiations of the standard
  // library's free templates, such as operator== of std::wstring, and this
  // module's table must show only what the library's headers made.
  if (std::wcscmp(misc::ToString(firstFour).GetWideString().c_str(), L"1853190002") != 0) {
    return -1;
  }
  const int negative = -static_cast<int>(firstFour % 1000);  // -2, at run time.
  if (std::wcscmp(misc::ToString(negative).GetWideString().c_str(), L"-2") != 0) return -1;
  try {
    misc::ThrowMiscError(misc::error::kStringToValueFailed);
  } catch (const misc::oxException& e) {
    if (e.GetErrorCode() != misc::error::kStringToValueFailed) return -1;
  }
  return ++gRounds;
}

void misc_unload_throw() { misc::ThrowMiscError(misc::error::kStringTooBig); }

}  // extern "C"
