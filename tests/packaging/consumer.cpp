// The program that every packaging test builds: it includes only the umbrella
// header, links only misc::misc, and touches each subsystem once, so a missing
// header, library or usage requirement shows up as a failed build or a
// non-zero exit.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "misc/misc.h"

namespace {

int gFailures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++gFailures;
  }
}

void UseText() {
  misc::oxString text(L"value ");
  text += misc::ToString(42u);
  Check(text.GetWideString() == L"value 42", "text and decimal conversion");
  Check(text.GetNarrowString() == "value 42", "narrow copy");
}

void UseErrors() {
  try {
    misc::ThrowMiscError(misc::error::kUnexpectedEndOfBinaryLogStream);
  } catch (const misc::oxException& e) {
    Check(e.GetErrorCode() == 2018, "catalogue code");
    Check(e.GetErrorMessage().GetWideString() == L"Unexpected end of binary log stream!",
          "catalogue message");
    return;
  }
  Check(false, "ThrowMiscError returned");
}

void UseStreams() {
  misc::oxMemoryIOStream stream(16);
  const char record[] = "0123456789abcdefXYZ";
  std::uint64_t count = sizeof record;
  stream.Write(record, count);
  stream.SetPosition(0);
  char back[sizeof record] = {};
  count = sizeof back;
  stream.Read(back, count);
  Check(count == sizeof record && std::memcmp(back, record, sizeof record) == 0,
        "memory stream round trip");

  stream.SetPosition(0);
  misc::oxCompilerBIBasicTypes reader(&stream, false, false, false);
  std::uint32_t first = 0;
  reader.Read(first);
  Check(first == 0x33323130u, "reader: little-endian uint32");
}

void UseSync() {
  misc::oxSharedPtr<misc::oxBinInputStream> first(new misc::oxMemoryIOStream);
  misc::oxSharedPtr<misc::oxBinInputStream> second = first;
  Check(first.GetCount() == 2, "shared pointer count");
  misc::oxScopedLock lock(misc::GetProcessLock());
  misc::oxScopedLock again(misc::GetProcessLock());  // Recursive for its owner.
}

}  // namespace

int main() {
  UseText();
  UseErrors();
  UseStreams();
  UseSync();
  if (gFailures != 0) return 1;
  std::printf("misc consumer: all checks passed\n");
  return 0;
}
