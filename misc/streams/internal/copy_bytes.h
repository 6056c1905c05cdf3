// The stream's block copy: memmove's result, and where the C library's copy
// stumbles on buffers that are not co-aligned (some of them take many times
// longer there), a copy that does not. One implementation for every operating
// system, chosen by processor: a vector loop of its own on x86-64 (SSE2, or
// AVX2 where the processor has it and the compiler can target it) for the
// blocks that it copies faster, the C library's memmove for the rest and on
// every other processor. How the two are chosen: copy_bytes.cpp.
//
// Private to the library and never installed. Every function is safe to call
// from any thread unless its comment says otherwise; none throws.

#ifndef MISC_STREAMS_INTERNAL_COPY_BYTES_H_
#define MISC_STREAMS_INTERNAL_COPY_BYTES_H_

#include <cstdint>

namespace misc::internal {

// Copies `count` bytes from `source` to `destination` with memmove's result:
// that of reading every source byte before writing any, whatever the two
// ranges share. A count of 0 touches neither pointer (either may then be
// null). Any count is copied right; the stream calls it for its large ones.
void CopyBytes(void* destination, const void* source, std::uint64_t count) noexcept;

// True when CopyBytes copies these ranges with its own loop rather than with
// memmove (never on processors without SSE2). For tests that must reach both.
bool CopyTakesOwnLoop(const void* destination, const void* source, std::uint64_t count) noexcept;

// For tests: whether CopyBytes takes the C library's memmove to be slow
// between blocks that are not co-aligned, which decides whether the own loop
// also takes the largest blocks. Until a test sets it, the answer is measured
// once, on first use; on processors without SSE2 it is always false. Returns
// the previous answer. REQUIRES: no other thread copies meanwhile.
bool AssumeSlowSkewedMemmove(bool slow) noexcept;

// For benchmarks and tests: copies with the own loop whatever the ranges'
// alignment, co-aligned ones too (with memmove on processors without SSE2),
// so that the loop can be set beside memcpy on the same ranges.
// REQUIRES: the ranges are disjoint and count >= 64.
void CopyWithOwnLoop(void* destination, const void* source, std::uint64_t count) noexcept;

// For tests: whether the own loop may take vectors wider than SSE2's (AVX2,
// where the processor has it; on by default). Returns the previous setting.
// REQUIRES: no other thread copies meanwhile.
bool AllowWideCopy(bool allow) noexcept;

}  // namespace misc::internal

#endif  // MISC_STREAMS_INTERNAL_COPY_BYTES_H_
