// The library's block copy. The C library's memcpy is the right copy almost
// everywhere, with one exception that matters for streams: on x86-64 some C
// libraries copy large blocks with the string instructions (rep movsb), which
// on some processors run many times slower when the destination lies 1 to 63
// bytes further into its cache line than the source (the rows "(bound) memcpy
// ... at relative offset ..." of benchmarks/ratios.py show how it fares on the
// machine at hand). A stream's position is wherever its records fall, so that
// case is common. Where SSE2 is available (every x86-64 target), blocks whose
// source and destination sit at different offsets in their cache lines are
// therefore copied by the loops below:
// unaligned loads, stores aligned on the destination, 16 bytes at a time
// (SSE2) or 32 (AVX2, chosen at run time where the compiler can target it).
//
// Which blocks the own loop takes depends on how the C library's copy fares
// between blocks that are not co-aligned on this processor, measured once, on
// first use (SkewedMemmoveIsSlow):
//   - Slow (many times slower than the own loop): every such block.
//   - Not slow: blocks up to kOwnLoopUpTo bytes, which the own loop copies
//     faster (StreamWrite/4K/at16 against Memcpy/write/4K/at16). Larger
//     blocks the string instructions copy at least as fast at any relative
//     alignment: they read ahead better than a loop once a copy runs beyond
//     the first-level cache (Memcpy/read/256K/at16 against the own loop at its
//     best, between co-aligned blocks, OwnLoop/read/256K/at0).
//     Beyond the inner caches a copy between blocks that are not co-aligned
//     is bound by the destination's lines, each read before it is written:
//     only the string instructions between co-aligned blocks write whole
//     lines without reading them. No copy at a skew keeps up with the aligned
//     memcpy there (the rows "(bound) memcpy write of 256 KiB at relative
//     offset 16, vs both aligned" and "(bound) the stream's write of 256 KiB
//     at relative offset 16, vs memcpy at the same offset"); the own loop
//     does not even between co-aligned blocks (OwnLoop/write/256K/at0).
// Everything else goes to memmove: blocks that share their cache-line offset
// (the string instructions are at their best there), overlapping blocks (rare
// in a stream; memmove already does them right), and every block on
// processors without SSE2. Which counts are large enough to come here at all
// is the stream's to decide (kLargeMove in oxMemoryIOStream.h).
//
// The choice between the two is by processor, not by operating system, so it
// is one file for every platform, beside the stream that uses it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MISC_PLATFORM_COPY_SSE2 1
#endif

// With GCC and clang on x86-64 a wider loop is compiled for processors with
// AVX2 and chosen at run time, so the binary still runs on any x86-64.
#if defined(MISC_PLATFORM_COPY_SSE2) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define MISC_PLATFORM_COPY_AVX2 1
#endif

#include "misc/streams/internal/copy_bytes.h"

namespace misc::internal {
namespace {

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

#if defined(MISC_PLATFORM_COPY_AVX2)

// True when the destination lies less than kAliasReach bytes behind the source
// modulo 4 KiB: a forward loop then loads from addresses that the processor
// takes for those of its pending stores (they agree in their low 12 bits) and
// waits for them, so such copies run backward, where the loads stay clear.
constexpr std::uintptr_t kAliasPage = 4096;
constexpr std::uintptr_t kAliasReach = 256;
bool StoresShadowLoads(const std::uint8_t* destination, const std::uint8_t* source) noexcept {
  const auto distance =
      reinterpret_cast<std::uintptr_t>(destination) - reinterpret_cast<std::uintptr_t>(source);
  return distance % kAliasPage < kAliasReach;
}

__attribute__((target("avx2"))) __m256i Load32(const std::uint8_t* p) noexcept {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) void Store32(std::uint8_t* p, __m256i v) noexcept {
  _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

// The SSE2 loop with 32-byte vectors, forward or backward. REQUIRES:
// count >= 64, the two ranges disjoint, and a processor with AVX2.
__attribute__((target("avx2"))) void CopyDisjointAvx2(std::uint8_t* destination,
                                                      const std::uint8_t* source,
                                                      std::size_t count) noexcept {
  const __m256i head = Load32(source);
  const __m256i tail = Load32(source + count - 32);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination), head);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + count - 32), tail);
  // Aligned whole vectors cover [first, end), between the two stored above.
  const std::size_t skip = 32 - (reinterpret_cast<std::uintptr_t>(destination) & 31);
  const std::size_t end = count - ((reinterpret_cast<std::uintptr_t>(destination) + count) & 31);
  if (StoresShadowLoads(destination, source)) {
    std::size_t at = end;
    while (at - skip >= 128) {
      at -= 128;
      const __m256i a = Load32(source + at + 96);
      const __m256i b = Load32(source + at + 64);
      const __m256i c = Load32(source + at + 32);
      const __m256i d = Load32(source + at);
      Store32(destination + at + 96, a);
      Store32(destination + at + 64, b);
      Store32(destination + at + 32, c);
      Store32(destination + at, d);
    }
    while (at > skip) {
      at -= 32;
      Store32(destination + at, Load32(source + at));
    }
  } else {
    std::size_t at = skip;
    while (end - at >= 128) {
      const __m256i a = Load32(source + at);
      const __m256i b = Load32(source + at + 32);
      const __m256i c = Load32(source + at + 64);
      const __m256i d = Load32(source + at + 96);
      Store32(destination + at, a);
      Store32(destination + at + 32, b);
      Store32(destination + at + 64, c);
      Store32(destination + at + 96, d);
      at += 128;
    }
    while (at < end) {
      Store32(destination + at, Load32(source + at));
      at += 32;
    }
  }
  _mm256_zeroupper();
}

bool HasWideVectors() noexcept { return __builtin_cpu_supports("avx2"); }

#endif

using DisjointCopy = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t) noexcept;

DisjointCopy WidestLoop(bool allowWide) noexcept {
#if defined(MISC_PLATFORM_COPY_AVX2)
  // unreached on Linux: the processor has the wide vectors or lacks them, one side per machine
  if (allowWide && HasWideVectors()) return &CopyDisjointAvx2;
#else
  static_cast<void>(allowWide);
#endif
  return &CopyDisjointSse2;
}

// The own loop, chosen once: the processor decides, a test may switch the
// wide one off to reach the SSE2 loop. A pointer rather than a flag, so that
// CopyBytes reaches the loop with one indirect call and no frame of its own
// (StreamWrite/4K/at16 shows the call's share).
DisjointCopy gOwnLoop = WidestLoop(true);

// The shortest block the loops take: each stores a whole vector at both ends.
constexpr std::uint64_t kOwnLoopMin = 64;
// The largest block the own loop takes where the C library's copy is not
// slow between blocks that are not co-aligned.
constexpr std::uint64_t kOwnLoopUpTo = std::uint64_t{16} * 1024;

// How the C library's copy is measured: kProbeCopies copies of kProbeBytes
// within the inner caches, from a block to one 16 bytes further into its cache
// line, against the own loop; the fastest of kProbeRounds rounds of each.
// Slow means kSlowFactor times the own loop's time or more: where the string
// instructions stumble on such blocks they take many times longer, where they
// do not the two are close, so the verdict does not hang on noise. A clock too
// coarse to time the rounds gives "slow", and so the own loop as before. The
// size is above those at which C libraries hand copies to the string
// instructions (a few KiB), so that it is their speed that is measured.
constexpr std::size_t kProbeBytes = std::size_t{16} * 1024;
constexpr int kProbeCopies = 8;
constexpr int kProbeRounds = 5;
constexpr std::int64_t kSlowFactor = 3;

template <typename Copy>
std::int64_t FastestRound(const Copy& copy) noexcept {
  using Clock = std::chrono::steady_clock;
  std::int64_t fastest = 0;
  for (int round = 0; round < kProbeRounds; ++round) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kProbeCopies; ++i) copy();
    const std::int64_t took = (Clock::now() - start).count();
    if (round == 0 || took < fastest) fastest = took;
  }
  return fastest;
}

// REQUIRES: no other thread runs it (its blocks are the function's own).
bool MeasureSkewedMemmove() noexcept {
  alignas(kCacheLine) static std::uint8_t from[kProbeBytes];
  alignas(kCacheLine) static std::uint8_t to[kProbeBytes + kCacheLine];
  std::memset(from, 0x5A, sizeof from);
  // Read back through a volatile, so that the compiler cannot drop the copies
  // into a block that nothing reads.
  std::uint8_t* volatile skewedTo = to + 16;
  std::uint8_t* const skewed = skewedTo;
  const std::int64_t own = FastestRound([&] { gOwnLoop(skewed, from, kProbeBytes); });
  const std::int64_t library = FastestRound([&] { std::memmove(skewed, from, kProbeBytes); });
  return library >= kSlowFactor * own;
}

// -1: as measured; 0 or 1: as a test set it (AssumeSlowSkewedMemmove).
std::atomic<int> gAssumedSlow{-1};

// The measurement: kNotMeasured until the first thread to need it takes it
// (kMeasuring), then its verdict. An atomic, not a function's static: the
// static's guard would take a lock of the C++ runtime, a fresh one in every
// load of a DLL that links the runtime in. While one thread measures, the
// others copy as if the C library's copy were slow (with the own loop).
enum : int { kNotMeasured, kMeasuring, kNotSlow, kSlow };
std::atomic<int> gMeasured{kNotMeasured};

bool SkewedMemmoveIsSlow() noexcept {
  const int assumed = gAssumedSlow.load(std::memory_order_relaxed);
  if (assumed >= 0) return assumed != 0;
  int state = gMeasured.load(std::memory_order_acquire);
  if (state == kNotMeasured &&
      gMeasured.compare_exchange_strong(state, kMeasuring, std::memory_order_acq_rel)) {
    state = MeasureSkewedMemmove() ? kSlow : kNotSlow;
    gMeasured.store(state, std::memory_order_release);
  }
  return state != kNotSlow;
}

// The own loop's domain; see the top of the file.
inline bool TakesOwnLoop(std::uintptr_t to, std::uintptr_t from, std::uint64_t count) noexcept {
  return count >= kOwnLoopMin && (to - from) % kCacheLine != 0 && !Overlap(to, from, count) &&
         (count <= kOwnLoopUpTo || SkewedMemmoveIsSlow());
}

#endif

}  // namespace

bool AllowWideCopy(bool allow) noexcept {
#if defined(MISC_PLATFORM_COPY_SSE2)
  const bool previous = gOwnLoop != &CopyDisjointSse2;
  gOwnLoop = WidestLoop(allow);
  return previous;
#else
  static_cast<void>(allow);
  return false;
#endif
}

bool AssumeSlowSkewedMemmove(bool slow) noexcept {
#if defined(MISC_PLATFORM_COPY_SSE2)
  const bool previous = SkewedMemmoveIsSlow();
  gAssumedSlow.store(slow ? 1 : 0, std::memory_order_relaxed);
  return previous;
#else
  static_cast<void>(slow);
  return false;
#endif
}

bool CopyTakesOwnLoop(const void* destination, const void* source, std::uint64_t count) noexcept {
#if defined(MISC_PLATFORM_COPY_SSE2)
  return TakesOwnLoop(reinterpret_cast<std::uintptr_t>(destination),
                      reinterpret_cast<std::uintptr_t>(source), count);
#else
  static_cast<void>(destination);
  static_cast<void>(source);
  static_cast<void>(count);
  return false;
#endif
}

void CopyWithOwnLoop(void* destination, const void* source, std::uint64_t count) noexcept {
#if defined(MISC_PLATFORM_COPY_SSE2)
  gOwnLoop(static_cast<std::uint8_t*>(destination), static_cast<const std::uint8_t*>(source),
           static_cast<std::size_t>(count));
#else
  std::memmove(destination, source, static_cast<std::size_t>(count));
#endif
}

void CopyBytes(void* destination, const void* source, std::uint64_t count) noexcept {
#if defined(MISC_PLATFORM_COPY_SSE2)
  if (TakesOwnLoop(reinterpret_cast<std::uintptr_t>(destination),
                   reinterpret_cast<std::uintptr_t>(source), count)) {
    gOwnLoop(static_cast<std::uint8_t*>(destination), static_cast<const std::uint8_t*>(source),
             static_cast<std::size_t>(count));
    return;
  }
#endif
  if (count != 0) std::memmove(destination, source, static_cast<std::size_t>(count));
}

}  // namespace misc::internal
