// Pages on Windows: each block is a reserved range of address space whose
// front is committed as far as the block reaches. Growing commits more of the
// range, which copies nothing; only a block that outgrows its range moves, to
// a range twice as large or more, with one copy of the bytes it keeps.
//
// The range reserved for a block of `size` bytes is a function of that size
// alone (the next power of two of at least the 64 KiB allocation granularity),
// so it need not be stored: it stays the same while a block grows inside it,
// because a block always fills more than half of its range.
//
// Every system call goes through the table of memory_calls_win32.h, which
// tests use to make calls fail and to count what is reserved.

#include <windows.h>

#include <cstring>
#include <limits>

#include "misc/internal/platform/platform.h"
#include "misc/internal/platform/win32/memory_calls_win32.h"

namespace misc::platform {
namespace {

MemoryCalls gCalls{&::VirtualAlloc, &::VirtualFree};

constexpr std::uint64_t kGranularity = std::uint64_t{64} * 1024;
constexpr std::uint64_t kPage = 4096;
// The largest range this file reserves; beyond it the system refuses anyway.
constexpr std::uint64_t kMaxRange = std::uint64_t{1} << 46;

std::uint64_t RangeFor(std::uint64_t size) noexcept {
  std::uint64_t range = kGranularity;
  while (range < size) range <<= 1;
  return range;
}

std::uint64_t Committed(std::uint64_t size) noexcept { return (size + kPage - 1) / kPage * kPage; }

bool Commit(void* block, std::uint64_t size) noexcept {
  return gCalls.virtualAlloc(block, static_cast<SIZE_T>(Committed(size)), MEM_COMMIT,
                             PAGE_READWRITE) != nullptr;
}

}  // namespace

MemoryCalls& GetMemoryCalls() noexcept { return gCalls; }

void* MapPages(std::uint64_t size) noexcept {
  if (size == 0 || size > kMaxRange) return nullptr;
  void* block =
      gCalls.virtualAlloc(nullptr, static_cast<SIZE_T>(RangeFor(size)), MEM_RESERVE, PAGE_NOACCESS);
  if (block == nullptr) return nullptr;
  if (!Commit(block, size)) {
    gCalls.virtualFree(block, 0, MEM_RELEASE);
    return nullptr;
  }
  return block;
}

void* GrowPages(void* block, std::uint64_t oldSize, std::uint64_t keep,
                std::uint64_t newSize) noexcept {
  if (newSize <= RangeFor(oldSize)) {
    // Committing pages that are committed already changes nothing, and a
    // commit that fails commits nothing.
    return Commit(block, newSize) ? block : nullptr;
  }
  void* moved = MapPages(newSize);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, static_cast<std::size_t>(keep));
  UnmapPages(block, oldSize);
  return moved;
}

void UnmapPages(void* block, std::uint64_t /*size*/) noexcept {
  if (block != nullptr) gCalls.virtualFree(block, 0, MEM_RELEASE);
}

}  // namespace misc::platform
