// The memory stream's owned blocks, behind one small seam: allocate, enlarge,
// release. Keeping the policy here lets the stream's logic stay the same while
// the way blocks are obtained and grown changes, and gives tests one place
// where allocations can be made to fail.
//
// None of these throws: a failure is reported by a null result, and the caller
// turns it into the library's exception.

#ifndef MISC_STREAMS_OXMEMORYBLOCK_H_
#define MISC_STREAMS_OXMEMORYBLOCK_H_

#include <cstdint>

namespace misc::internal {

// A new block of `size` bytes (size > 0), or null if it cannot be had.
std::uint8_t* AllocateBlock(std::uint64_t size) noexcept;

// A block of `newSize` bytes whose first `keep` bytes are those of `block`
// (null: no block yet). On success `block` is released and must not be used;
// on failure null is returned and `block` is left exactly as it was.
// REQUIRES: keep <= oldSize < newSize; `block` holds oldSize bytes.
std::uint8_t* EnlargeBlock(std::uint8_t* block, std::uint64_t oldSize, std::uint64_t keep,
                           std::uint64_t newSize) noexcept;

// Releases a block from AllocateBlock or EnlargeBlock; null does nothing.
void ReleaseBlock(std::uint8_t* block, std::uint64_t size) noexcept;

}  // namespace misc::internal

#endif  // MISC_STREAMS_OXMEMORYBLOCK_H_
