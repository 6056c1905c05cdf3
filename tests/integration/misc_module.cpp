// The test module: links misc statically and uses it from inside, the way a
// DLL built on the library does. Only the functions of misc_module.h are
// exported (misc_module.def, misc_module.map); the library's own symbols stay
// inside the module.

#include "tests/integration/misc_module.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "misc/misc.h"

namespace {

// Guarded by the process lock only: misc_module_work reads and writes it
// without atomics on purpose.
std::int64_t gRounds = 0;

// The first failed check of a round, or empty.
using Failure = std::string;

Failure CountUnderProcessLock() {
  misc::oxScopedLock lock(misc::GetProcessLock());
  misc::oxScopedLock again(misc::GetProcessLock());
  const std::int64_t seen = gRounds;
  std::this_thread::yield();  // Invites another thread in, should the lock not keep it out.
  gRounds = seen + 1;
  return {};
}

Failure CheckRecord(const misc::oxException& e, const char* where) {
  const std::string prefix = std::string(where) + ": ";
  if (e.GetErrorCode() != 0) return prefix + "wrong code " + std::to_string(e.GetErrorCode());
  if (e.GetErrorMessage().GetWideString() != L"Cannot read the record")
    return prefix + "wrong message";
  const auto& history = e.GetErrorHistory();
  if (history.size() != 1) return prefix + "history of " + std::to_string(history.size());
  if (history[0].mCode != misc::error::kUnexpectedEndOfBinaryLogStream)
    return prefix + "wrong cause code";
  if (history[0].mMessage.GetWideString() != L"Unexpected end of binary log stream!") {
    return prefix + "wrong cause message";
  }
  return {};
}

// A catalogue error, wrapped by a second exception, thrown and caught inside
// the module; then the same through Clone() and Throw().
Failure ThrowAndCatchInside() {
  misc::oxSharedPtr<misc::oxException> copy;
  try {
    try {
      misc::ThrowMiscError(misc::error::kUnexpectedEndOfBinaryLogStream);
    } catch (const oxmiscException& cause) {  // Its own class, not only the base.
      misc::oxException(0, L"Cannot read the record", &cause).Throw();
    }
    return "ThrowMiscError did not throw an oxmiscException";
  } catch (const misc::oxException& e) {
    Failure failure = CheckRecord(e, "wrapped exception");
    if (!failure.empty()) return failure;
    copy = e.Clone();
  }
  try {
    copy->Throw();
  } catch (const misc::oxException& e) {
    return CheckRecord(e, "rethrown clone");
  }
  return "Throw() returned";
}

// Bytes through an owned memory stream that grows by small steps, then a
// position past the end, which the stream refuses with its index exception.
Failure UseMemoryStream() {
  misc::oxMemoryIOStream stream(7);
  unsigned char bytes[100];
  for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  std::uint64_t count = sizeof bytes;
  stream.Write(bytes, count);
  stream.SetPosition(0);
  unsigned char back[sizeof bytes] = {};
  count = sizeof back;
  stream.Read(back, count);
  if (count != sizeof bytes || std::memcmp(back, bytes, sizeof bytes) != 0)
    return "stream round trip";
  try {
    stream.SetPosition(sizeof bytes + 1);
  } catch (const misc::oxIdxRangeException<std::uint64_t>&) {
    return {};
  }
  return "SetPosition past the end did not throw oxIdxRangeException";
}

// A record in stored form, read back by two readers with different flags that
// take turns on one stream; a value cut short ends with the catalogue's 2018.
Failure UseReader() {
  const unsigned char record[] = {
      0x78, 0x56, 0x34, 0x12,                          // uint32 0x12345678
      0x03, 0x00, 0x00, 0x00, 'a', 0, 'b', 0, 'c', 0,  // size 3, 16-bit characters
      0xFE, 0xFF,                                      // compact int32: -2
      0x01, 0x02,                                      // half of a uint32
  };
  misc::oxMemoryIOStream stream(8);
  std::uint64_t count = sizeof record;
  stream.Write(record, count);
  stream.SetPosition(0);
  misc::oxCompilerBIBasicTypes reader(&stream, false, true, false);
  misc::oxCompilerBIBasicTypes compact(&stream, true, true, false);
  std::uint32_t id = 0;
  misc::oxString name;
  std::int32_t delta = 0;
  reader.Read(id);
  reader.Read(name);
  compact.Read(delta);
  if (id != 0x12345678u || name.GetWideString() != L"abc" || delta != -2)
    return "reader decoded wrong values";
  try {
    reader.Read(id);
  } catch (const oxmiscException& e) {
    if (e.GetErrorCode() != misc::error::kUnexpectedEndOfBinaryLogStream)
      return "short read: wrong code";
    if (id != 0x12345678u) return "short read changed its destination";
    return {};
  }
  return "short read did not throw oxmiscException";
}

Failure RunRound() {
  for (auto step : {ThrowAndCatchInside, UseMemoryStream, UseReader, CountUnderProcessLock}) {
    Failure failure = step();
    if (!failure.empty()) return failure;
  }
  return {};
}

void Report(const Failure& failure, char* out, int capacity) {
  if (out == nullptr || capacity <= 0) return;
  const std::size_t length = std::min(failure.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(out, failure.data(), length);
  out[length] = '\0';
}

}  // namespace

extern "C" int misc_module_work(int rounds, char* failure, int capacity) {
  try {
    for (int i = 0; i < rounds; ++i) {
      Failure f = RunRound();
      if (!f.empty()) {
        Report(f, failure, capacity);
        return 0;
      }
    }
    return 1;
  } catch (const misc::oxException& e) {
    Report("unexpected misc exception: " + e.GetErrorReport().GetNarrowString(), failure, capacity);
  } catch (...) {
    Report("unexpected exception", failure, capacity);
  }
  return 0;
}

extern "C" std::int64_t misc_module_rounds() {
  misc::oxScopedLock lock(misc::GetProcessLock());
  return gRounds;
}
