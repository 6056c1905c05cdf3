/*
 * Takes blocks from non-throwing array new; enlarging allocates, copies, then releases the old
 * block.
 */
#include "misc/streams/oxMemoryBlock.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace misc::internal {

std::uint8_t* AllocateBlock(std::uint64_t size) noexcept {
  // Where size_t has 32 bits, the cast would turn 2^32 + 1 into 1.
  if (size > std::numeric_limits<std::size_t>::max()) return nullptr;
  return new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)];
}

std::uint8_t* EnlargeBlock(std::uint8_t* block, std::uint64_t oldSize, std::uint64_t keep,
                           std::uint64_t newSize) noexcept {
  std::uint8_t* larger = AllocateBlock(newSize);
  if (larger == nullptr) return nullptr;
  // With no old block, keep is 0 and memcpy must not get null.
  if (keep > 0) std::memcpy(larger, block, static_cast<std::size_t>(keep));
  ReleaseBlock(block, oldSize);
  return larger;
}

void ReleaseBlock(std::uint8_t* block, std::uint64_t /*size*/) noexcept { delete[] block; }

}  // namespace misc::internal
