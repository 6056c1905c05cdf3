#include "misc/basictypes/oxCompilerBIBasicTypes.h"

#include <cmath>
#include <stdexcept>

#include "misc/exceptions/oxmiscException.h"

// Speed: the hot operations are defined inline in the header, so that a
// reader whose exact type the compiler knows (one on the stack) has its reads
// inlined, the virtual calls among them included. The memory stream's Read is
// inline too: where the compiler knows that the stream is a
// misc::oxMemoryIOStream it inlines that Read, and where it does not, a
// compiler that devirtualizes speculatively (GCC at -O2) checks the vtable for
// it and inlines it behind the check. Either way each stored value costs one
// call of the stream's Read, as the contract says, whose effect is that of the
// virtual call.
//
// The header includes oxMemoryIOStream.h for that check: without the include,
// a file that reads a memory stream through an oxBinInputStream reference and
// does not include the memory stream's header itself makes a plain virtual
// call per value. The rows "(bound) decode records (...) through the stream
// interface, vs the reader inline" of benchmarks/ratios.py (DecodeReaderOpaque
// against DecodeReader) measure that case, with the include.
//
// This file holds the cold operations.

namespace misc {
namespace internal {

// The steps differ from a plain round() for some inputs and for negative
// zero, so they are kept literally, in double precision.
double RoundCompact(float stored) noexcept {
  constexpr double kScaleUp = 10000000.0;   // 10^7
  constexpr double kScaleDown = 1000000.0;  // 10^6
  const auto x = static_cast<double>(stored);
  double y = kScaleUp * x;
  if (0.0 > x) {
    y += -5.0;
  } else {
    y += 5.0;  // Zero of either sign, positive and not-a-number.
  }
  y /= 10.0;
  double integral = 0.0;
  std::modf(y, &integral);
  return integral / kScaleDown;
}

void ThrowEndOfBinaryData() { ThrowMiscError(error::kUnexpectedEndOfBinaryLogStream); }

void ThrowStoredSizeTooLong() {
  throw std::length_error("oxCompilerBIBasicTypes: stored string size exceeds max_size()");
}

}  // namespace internal

oxBinInputStream& oxCompilerBIBasicTypes::ReadUInt64(std::uint64_t& value) {
  std::uint64_t stored = 0;
  Read(stored);
  value = stored;
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(long double& value) {
  double stored = 0.0;
  oxBinInputStream& stream = Read(stored);
  value = static_cast<long double>(stored);
  return stream;
}

std::uint64_t oxCompilerBIBasicTypes::ReadUInt64() {
  std::uint64_t value = 0;
  ReadUInt64(value);
  return value;
}

}  // namespace misc
