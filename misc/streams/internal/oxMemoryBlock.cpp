#include "misc/streams/internal/oxMemoryBlock.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "misc/internal/platform/platform.h"

namespace misc::internal {
namespace {

constexpr std::uint64_t kAlignment = 64;

const BlockHooks* gHooks = nullptr;

bool Admitted(std::uint64_t size) noexcept { return gHooks == nullptr || gHooks->admit(size); }

bool IsPaged(std::uint64_t size) noexcept { return size >= kPagedBlockSize; }

// A heap block aligned to kAlignment: the allocation is kAlignment bytes
// longer than the block, and the byte just before the block holds how far the
// block lies from the start of the allocation (1 to kAlignment).
std::uint8_t* AllocateHeapBlock(std::uint64_t size) noexcept {
  void* const raw = std::malloc(static_cast<std::size_t>(size + kAlignment));
  // unreached on Linux: malloc of a size that fits size_t does not fail under Linux overcommit
  if (raw == nullptr) return nullptr;
  auto* const bytes = static_cast<std::uint8_t*>(raw);
  const auto shift =
      static_cast<std::size_t>(kAlignment - reinterpret_cast<std::uintptr_t>(bytes) % kAlignment);
  bytes[shift - 1] = static_cast<std::uint8_t>(shift);
  return bytes + shift;
}

void ReleaseHeapBlock(std::uint8_t* block) noexcept { std::free(block - block[-1]); }

std::uint8_t* NewBlock(std::uint64_t size) noexcept {
  if (size > std::numeric_limits<std::size_t>::max() - kAlignment) return nullptr;
  return IsPaged(size) ? static_cast<std::uint8_t*>(platform::MapPages(size))
                       : AllocateHeapBlock(size);
}

void FreeBlock(std::uint8_t* block, std::uint64_t size) noexcept {
  if (IsPaged(size)) {
    platform::UnmapPages(block, size);
  } else {
    ReleaseHeapBlock(block);
  }
}

}  // namespace

void SetBlockHooks(const BlockHooks* hooks) noexcept { gHooks = hooks; }

const BlockHooks* GetBlockHooks() noexcept { return gHooks; }

Block AllocateBlock(std::uint64_t capacity) noexcept {
  if (!Admitted(capacity)) return {};
  std::uint8_t* const bytes = NewBlock(capacity);
  if (bytes == nullptr) return {};
  if (gHooks != nullptr) gHooks->obtained();
  return {bytes, capacity};
}

Block EnlargeBlock(const Block& block, std::uint64_t keep, std::uint64_t capacity) noexcept {
  if (block.bytes == nullptr) return AllocateBlock(capacity);
  if (!Admitted(capacity)) return {};
  if (IsPaged(block.capacity)) {
    void* const grown = platform::GrowPages(block.bytes, block.capacity, keep, capacity);
    if (grown == nullptr) return {};
    return {static_cast<std::uint8_t*>(grown), capacity};
  }
  // A heap block moves: to a larger heap block, or to its first paged one.
  std::uint8_t* const larger = NewBlock(capacity);
  if (larger == nullptr) return {};
  if (keep > 0) std::memcpy(larger, block.bytes, static_cast<std::size_t>(keep));
  ReleaseHeapBlock(block.bytes);
  return {larger, capacity};
}

void ReleaseBlock(const Block& block) noexcept {
  if (block.bytes == nullptr) return;
  FreeBlock(block.bytes, block.capacity);
  if (gHooks != nullptr) gHooks->released();
}

}  // namespace misc::internal
