// The memory stream's owned blocks, behind one small seam: allocate, enlarge,
// release. Keeping the policy here lets the stream's logic stay the same while
// the way blocks are obtained and grown changes, and gives tests one place
// where allocations can be made to fail.
//
// Policy: a block of less than kPagedBlockSize bytes comes from the heap; a
// larger one is taken from the system by pages (misc/internal/platform), so that
// enlarging it moves or commits pages instead of copying its bytes. Additive
// growth of a large stream thus costs the pages it fills, not a copy of all of
// its data at every step. Every block starts on a 64-byte boundary, so that a
// caller's aligned buffer and the block meet at the same cache-line offset.
//
// None of these throws: a failure is reported by a null result, and the caller
// turns it into the library's exception.

#ifndef MISC_STREAMS_INTERNAL_OXMEMORYBLOCK_H_
#define MISC_STREAMS_INTERNAL_OXMEMORYBLOCK_H_

#include <cstdint>

namespace misc::internal {

// Blocks of at least this many bytes are taken by pages.
inline constexpr std::uint64_t kPagedBlockSize = std::uint64_t{64} * 1024;

// A new block of `size` bytes (size > 0), or null if it cannot be had.
std::uint8_t* AllocateBlock(std::uint64_t size) noexcept;

// A block of `newSize` bytes whose first `keep` bytes are those of `block`
// (null: no block yet). On success `block` is released or reused and must not
// be used; on failure null is returned and `block` is left exactly as it was.
// REQUIRES: keep <= oldSize < newSize; `block` holds oldSize bytes (the size
// it was allocated or last enlarged with).
std::uint8_t* EnlargeBlock(std::uint8_t* block, std::uint64_t oldSize, std::uint64_t keep,
                           std::uint64_t newSize) noexcept;

// Releases a block from AllocateBlock or EnlargeBlock; null does nothing.
// REQUIRES: `size` is the size the block was allocated or last enlarged with.
void ReleaseBlock(std::uint8_t* block, std::uint64_t size) noexcept;

// The test seam. While hooks are set, every AllocateBlock and EnlargeBlock
// first calls admit(size) with the size asked for: false makes it fail as if
// the system had refused (null; the block left as it was). obtained() is
// called for every block handed out by AllocateBlock (or by EnlargeBlock of no
// block) and released() for every block released, so that a test can see that
// none leaks. Set and cleared by tests only, while no other thread uses blocks.
struct BlockHooks {
  bool (*admit)(std::uint64_t size);
  void (*obtained)();
  void (*released)();
};
void SetBlockHooks(const BlockHooks* hooks) noexcept;  // Null: no hooks.
const BlockHooks* GetBlockHooks() noexcept;            // The hooks set, to put them back.

}  // namespace misc::internal

#endif  // MISC_STREAMS_INTERNAL_OXMEMORYBLOCK_H_
