// Pages on Linux: each block is an anonymous private mapping, and growing it
// is mremap, which moves the block's page-table entries to a larger range
// instead of copying its bytes, and only where the range cannot be extended in
// place. (mremap is Linux's; the library's POSIX build targets Linux.)

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <limits>

#include "misc/platform/platform.h"

namespace misc::platform {
namespace {

std::uint64_t PageSize() noexcept {
  static const std::uint64_t size = [] {
    const long page = sysconf(_SC_PAGESIZE);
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

}  // namespace

void* MapPages(std::uint64_t size) noexcept {
  std::size_t length = 0;
  if (size == 0 || !MappedLength(size, length)) return nullptr;
  void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void* GrowPages(void* block, std::uint64_t oldSize, std::uint64_t /*keep*/,
                std::uint64_t newSize) noexcept {
  std::size_t oldLength = 0;
  std::size_t newLength = 0;
  if (!MappedLength(oldSize, oldLength) || !MappedLength(newSize, newLength)) return nullptr;
  if (newLength == oldLength) return block;  // The last page has room.
  // On failure mremap leaves the old mapping as it was.
  void* grown = mremap(block, oldLength, newLength, MREMAP_MAYMOVE);
  return grown == MAP_FAILED ? nullptr : grown;
}

void UnmapPages(void* block, std::uint64_t size) noexcept {
  std::size_t length = 0;
  if (block != nullptr && MappedLength(size, length)) munmap(block, length);
}

}  // namespace misc::platform
