// The library's block copy. The C library's memcpy is the right copy almost
// everywhere, with one exception that matters for streams: on x86-64 some C
// libraries copy large blocks with the string instructions (rep movsb), which
// on some processors run 12-35 times slower when the destination lies 1 to 31
// bytes further into its cache line than the source. A stream's position is
// wherever its records fall, so that case is common. Where SSE2 is available
// (every x86-64 target), blocks of kOwnCopyFrom bytes and more whose source and
// destination sit at different offsets in their cache lines are therefore
// copied by the loop below: unaligned 16-byte loads, stores aligned on the
// destination, which runs at the speed of the aligned memcpy at any relative
// alignment. Everything else goes to memmove: small blocks (the C library's
// vector code is fast there at any alignment), blocks that share their
// cache-line offset (the string instructions are at their best there),
// overlapping blocks (rare in a stream; memmove already does them right), and
// every block on processors without SSE2.
//
// The choice between the two is an architecture check, so it lives here, in
// the platform layer, and not in the portable code.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MISC_PLATFORM_COPY_SSE2 1
#endif

#include "misc/platform/platform.h"

namespace misc::platform {
namespace {

// Below this the C library's copy never takes the string-instruction path.
constexpr std::uint64_t kOwnCopyFrom = 2048;
constexpr std::uintptr_t kCacheLine = 64;

#if defined(MISC_PLATFORM_COPY_SSE2)

bool Overlap(std::uintptr_t destination, std::uintptr_t source, std::uint64_t count) noexcept {
  return destination < source ? source - destination < count : destination - source < count;
}

__m128i Load(const std::uint8_t* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// REQUIRES: count >= 32 and the two ranges are disjoint.
void CopyDisjointSse2(std::uint8_t* destination, const std::uint8_t* source,
                      std::size_t count) noexcept {
  // The first and last 16 bytes are stored unaligned; the loop in between
  // stores whole aligned vectors, overlapping the two ends where it must.
  const __m128i head = Load(source);
  const __m128i tail = Load(source + count - 16);
  std::uint8_t* const last = destination + count - 16;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), head);
  const std::size_t skip = 16 - (reinterpret_cast<std::uintptr_t>(destination) & 15);
  std::uint8_t* to = destination + skip;
  const std::uint8_t* from = source + skip;
  while (last - to >= 64) {
    const __m128i a = Load(from);
    const __m128i b = Load(from + 16);
    const __m128i c = Load(from + 32);
    const __m128i d = Load(from + 48);
    _mm_store_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_store_si128(reinterpret_cast<__m128i*>(to + 16), b);
    _mm_store_si128(reinterpret_cast<__m128i*>(to + 32), c);
    _mm_store_si128(reinterpret_cast<__m128i*>(to + 48), d);
    to += 64;
    from += 64;
  }
  while (to < last) {
    _mm_store_si128(reinterpret_cast<__m128i*>(to), Load(from));
    to += 16;
    from += 16;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), tail);
}

#endif

}  // namespace

bool CopyTakesOwnLoop(const void* destination, const void* source, std::uint64_t count) noexcept {
#if defined(MISC_PLATFORM_COPY_SSE2)
  const auto to = reinterpret_cast<std::uintptr_t>(destination);
  const auto from = reinterpret_cast<std::uintptr_t>(source);
  return count >= kOwnCopyFrom && (to - from) % kCacheLine != 0 && !Overlap(to, from, count);
#else
  static_cast<void>(destination);
  static_cast<void>(source);
  static_cast<void>(count);
  return false;
#endif
}

void CopyBytes(void* destination, const void* source, std::uint64_t count) noexcept {
  if (count == 0) return;
#if defined(MISC_PLATFORM_COPY_SSE2)
  if (CopyTakesOwnLoop(destination, source, count)) {
    CopyDisjointSse2(static_cast<std::uint8_t*>(destination),
                     static_cast<const std::uint8_t*>(source), static_cast<std::size_t>(count));
    return;
  }
#endif
  std::memmove(destination, source, static_cast<std::size_t>(count));
}

}  // namespace misc::platform
