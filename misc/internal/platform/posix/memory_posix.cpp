// Pages on POSIX systems: each block is an anonymous private mapping. Where
// the system has mremap (Linux), growing a block moves its page-table entries
// to a larger range instead of copying its bytes, and only where the range
// cannot be extended in place. Elsewhere a block grows by a new mapping, one
// copy of the bytes it keeps and the release of the old mapping. The choice is
// made here, by whether the system declares mremap's flag.
//
// Every system call goes through the table of memory_calls_posix.h, which
// tests use to make calls fail and to count what is mapped.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <limits>

#include "misc/internal/platform/platform.h"
#include "misc/internal/platform/posix/memory_calls_posix.h"

namespace misc::platform {
namespace {

#if defined(MREMAP_MAYMOVE)
void* RemapMayMove(void* block, std::size_t oldLength, std::size_t newLength) {
  return ::mremap(block, oldLength, newLength, MREMAP_MAYMOVE);
}
constexpr auto kRemap = &RemapMayMove;
#else
constexpr void* (*kRemap)(void*, std::size_t, std::size_t) = nullptr;
#endif

MemoryCalls gCalls{&::mmap, kRemap, &::munmap};

std::uint64_t PageSize() noexcept {
  static const std::uint64_t size = [] {
    const long page = sysconf(_SC_PAGESIZE);
    // unreached on Linux: sysconf(_SC_PAGESIZE) does not fail on Linux
    return page > 0 ? static_cast<std::uint64_t>(page) : std::uint64_t{4096};
  }();
  return size;
}

// `size` rounded up to whole pages; false when that does not fit a size_t.
bool MappedLength(std::uint64_t size, std::size_t& length) noexcept {
  const std::uint64_t page = PageSize();
  if (size > std::numeric_limits<std::size_t>::max() - page) return false;
  length = static_cast<std::size_t>((size + page - 1) / page * page);
  return true;
}

void* Map(std::size_t length) noexcept {
  void* block =
      gCalls.mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

}  // namespace

MemoryCalls& GetMemoryCalls() noexcept { return gCalls; }

void* MapPages(std::uint64_t size) noexcept {
  std::size_t length = 0;
  if (size == 0 || !MappedLength(size, length)) return nullptr;
  return Map(length);
}

void* GrowPages(void* block, std::uint64_t oldSize, std::uint64_t keep,
                std::uint64_t newSize) noexcept {
  std::size_t oldLength = 0;
  std::size_t newLength = 0;
  if (!MappedLength(oldSize, oldLength) || !MappedLength(newSize, newLength)) return nullptr;
  if (newLength == oldLength) return block;  // The last page has room.
  if (gCalls.remap != nullptr) {
    // On failure mremap leaves the old mapping as it was.
    void* grown = gCalls.remap(block, oldLength, newLength);
    return grown == MAP_FAILED ? nullptr : grown;
  }
  void* moved = Map(newLength);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, static_cast<std::size_t>(keep));
  gCalls.munmap(block, oldLength);
  return moved;
}

void UnmapPages(void* block, std::uint64_t size) noexcept {
  std::size_t length = 0;
  if (block != nullptr && MappedLength(size, length)) gCalls.munmap(block, length);
}

}  // namespace misc::platform
