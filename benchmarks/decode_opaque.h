// A decoding loop compiled apart from the benchmark that times it (see
// decode_opaque.cpp).

#ifndef MISC_BENCHMARKS_DECODE_OPAQUE_H_
#define MISC_BENCHMARKS_DECODE_OPAQUE_H_

#include <cstdint>

#include "misc/basictypes/oxStoredEncoding.h"
#include "misc/streams/oxBinStream.h"

namespace misc::bench {

// Reads `records` records of `integers` unsigned 32-bit integers, a signed
// 16-bit integer, a double and a string from `stream`, and returns the digest
// that decode_benchmark.cpp's Digest gives for them.
std::uint64_t DecodeThroughInterface(oxBinInputStream& stream, const oxStoredEncoding& encoding,
                                     int records, int integers);

}  // namespace misc::bench

#endif  // MISC_BENCHMARKS_DECODE_OPAQUE_H_
