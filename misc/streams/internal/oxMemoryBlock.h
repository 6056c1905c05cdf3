// The memory stream's owned blocks and how they grow, in one place: the
// growth policy (GrowthFor, a pure function of the block's capacity, the
// write's position and count, and the step), and the three operations on a
// block (allocate, enlarge, release), each of which takes and returns the
// block together with its capacity, so that the size a block was made with
// is the size it is enlarged and released with. The stream keeps only the
// decision of what to carry over and the exceptions; tests have one place
// where allocations can be made to fail.
//
// Storage: a block of less than kPagedBlockSize bytes comes from the heap; a
// larger one is taken from the system by pages (misc/internal/platform), so
// that enlarging it moves or commits pages instead of copying its bytes.
// Additive growth of a large stream thus costs the pages it fills, not a copy
// of all of its data at every step. Every block starts on a 64-byte boundary,
// so that a caller's aligned buffer and the block meet at the same cache-line
// offset.
//
// None of these throws: a failure is reported by an empty Block, and the
// caller turns it into the library's exception.

#ifndef MISC_STREAMS_INTERNAL_OXMEMORYBLOCK_H_
#define MISC_STREAMS_INTERNAL_OXMEMORYBLOCK_H_

#include <cstdint>

namespace misc::internal {

// Blocks of at least this many bytes are taken by pages.
inline constexpr std::uint64_t kPagedBlockSize = std::uint64_t{64} * 1024;

// The most steps one enlargement adds: the step count is a 32-bit number.
inline constexpr std::uint64_t kMaxGrowthSteps = 0xFFFFFFFF;

// What a write needs of a block that grows by whole steps.
struct Growth {
  // The capacity the block must have for the write: the old one when the
  // write fits. When refused, the size to report instead: the capacity the
  // write would need, or 2^64 - 1 when that does not fit in 64 bits.
  std::uint64_t capacity;
  // The write needs more than one enlargement may add: more than
  // kMaxGrowthSteps steps, or a capacity beyond 2^64 - 1. Nothing may be
  // allocated for it.
  bool refused;
};

// The growth policy. A write of `count` bytes at `position` in a block of
// `capacity` bytes fits when the room from the position to the end of the
// block holds them; the capacity is then unchanged. Otherwise the block grows
// by K whole steps, K = shortfall / step + 1 (rounded down), so the room left
// behind the written bytes is between 1 and `step` bytes, never 0: a
// shortfall that is an exact multiple of the step still adds one more step.
// Growth is additive, never by a factor.
// REQUIRES: step > 0 and position <= capacity.
constexpr Growth GrowthFor(std::uint64_t capacity, std::uint64_t position, std::uint64_t count,
                           std::uint64_t step) noexcept {
  constexpr std::uint64_t kMax = ~std::uint64_t{0};
  const std::uint64_t room = capacity - position;
  if (count <= room) return {capacity, false};
  const std::uint64_t whole = (count - room) / step;
  const std::uint64_t steps = whole == kMax ? kMax : whole + 1;  // Saturated: refused below.
  const bool fits = steps <= (kMax - capacity) / step;           // In 64 bits.
  return {fits ? capacity + steps * step : kMax, !fits || steps > kMaxGrowthSteps};
}

// A block of the stream's own: its first byte and the number of bytes it
// holds (exactly the number asked for; the storage may round it up).
struct Block {
  std::uint8_t* bytes = nullptr;  // Null: no block.
  std::uint64_t capacity = 0;     // 0 without a block.
};

// A new block of `capacity` bytes (capacity > 0), or an empty Block if it
// cannot be had.
Block AllocateBlock(std::uint64_t capacity) noexcept;

// A block of `capacity` bytes whose first `keep` bytes are those of `block`
// (an empty Block: none yet, which allocates one). On success `block` is
// released or reused and must not be used again; on failure an empty Block is
// returned and `block` is left exactly as it was.
// REQUIRES: keep <= block.capacity < capacity; `block` came from
// AllocateBlock or EnlargeBlock, as they returned it.
Block EnlargeBlock(const Block& block, std::uint64_t keep, std::uint64_t capacity) noexcept;

// Releases a block from AllocateBlock or EnlargeBlock, as they returned it;
// an empty Block does nothing.
void ReleaseBlock(const Block& block) noexcept;

// The test seam. While hooks are set, every AllocateBlock and EnlargeBlock
// first calls admit(capacity) with the capacity asked for: false makes it
// fail as if the system had refused (an empty Block; the block left as it
// was). obtained() is called for every block handed out by AllocateBlock (or
// by EnlargeBlock of no block) and released() for every block released, so
// that a test can see that none leaks. Set and cleared by tests only, while
// no other thread uses blocks.
struct BlockHooks {
  bool (*admit)(std::uint64_t capacity);
  void (*obtained)();
  void (*released)();
};
void SetBlockHooks(const BlockHooks* hooks) noexcept;  // Null: no hooks.
const BlockHooks* GetBlockHooks() noexcept;            // The hooks set, to put them back.

}  // namespace misc::internal

#endif  // MISC_STREAMS_INTERNAL_OXMEMORYBLOCK_H_
