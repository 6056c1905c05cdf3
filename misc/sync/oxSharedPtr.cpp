#include "misc/sync/oxSharedPtr.h"

#include <cstdint>
#include <new>

#include "misc/internal/platform/platform.h"

namespace misc {

namespace {

// The allocation holds the block at its first 64-byte boundary past the
// address slot. The heap's allocations are aligned to at least the slot's
// size, so at most kBlockAlignment bytes go before the block, and an
// allocation kBlockAlignment bytes larger than the block holds it.
constexpr std::uintptr_t kBlockAlignment = alignof(oxSharedBlock);
constexpr std::size_t kAddressSlot = sizeof(void*);
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kAddressSlot);

void** AddressSlotOf(void* block) noexcept { return static_cast<void**>(block) - 1; }

}  // namespace

void* oxSharedBlock::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* const allocation = ::operator new(size + kBlockAlignment, std::nothrow);
  if (allocation == nullptr) return nullptr;
  // The distance to the first boundary past the slot: from kAddressSlot up to
  // kBlockAlignment bytes.
  const auto address = reinterpret_cast<std::uintptr_t>(allocation);
  const std::uintptr_t first = address + kAddressSlot;
  const std::uintptr_t boundary = (first + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
  void* const block = static_cast<unsigned char*>(allocation) + (boundary - address);
  *AddressSlotOf(block) = allocation;
  return block;
}

void oxSharedBlock::operator delete(void* block) noexcept {  // NOLINT(cert-dcl54-cpp)
  if (block != nullptr) ::operator delete(*AddressSlotOf(block));
}

void oxSharedBlock::operator delete(void* block, const std::nothrow_t&) noexcept {
  oxSharedBlock::operator delete(block);
}

}  // namespace misc

namespace misc::internal {

void LockSharedBlockSlow(oxSharedBlock& block) noexcept {
  for (;;) {
    platform::YieldThread();
    std::int32_t expected = 0;
    if (block.mLock.compare_exchange_strong(expected, 1, std::memory_order_seq_cst)) return;
  }
}

}  // namespace misc::internal
