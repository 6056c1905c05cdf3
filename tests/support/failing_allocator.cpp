#include "tests/support/failing_allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "misc/streams/internal/oxMemoryBlock.h"

namespace misc::test {
namespace {

std::atomic<std::int64_t> gCountdown{-1};  // -1: disarmed.
std::atomic<bool> gFailed{false};
std::atomic<std::int64_t> gLive{0};

// True when this allocation is the one that must fail.
bool ShouldFail() {
  std::int64_t current = gCountdown.load();
  while (current >= 0) {
    if (gCountdown.compare_exchange_weak(current, current - 1)) {
      if (current == 0) {
        gFailed = true;
        return true;
      }
      return false;
    }
  }
  return false;
}

void* Allocate(std::size_t size) noexcept {
  if (ShouldFail()) return nullptr;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++gLive;
  return p;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  --gLive;
  std::free(p);
}

// Over-aligned types (the shared pointer's block fills a cache line) come
// through the aligned forms; they count and fail like the others. The block
// is carved out of a larger Allocate, with the address that Allocate gave
// kept just below the aligned start.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  const auto align = static_cast<std::size_t>(alignment);
  void* raw = Allocate(size + align + sizeof(void*));
  if (raw == nullptr) return nullptr;
  const std::uintptr_t start =
      (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + align - 1) & ~(align - 1);
  void* aligned = reinterpret_cast<void*>(start);
  static_cast<void**>(aligned)[-1] = raw;
  return aligned;
}

void ReleaseAligned(void* p) noexcept {
  if (p != nullptr) Release(static_cast<void**>(p)[-1]);
}

// The memory stream's blocks come from the heap or straight from the system,
// not through operator new; its test seam makes them count as allocations too.
bool AdmitBlock(std::uint64_t /*size*/) { return !ShouldFail(); }
void BlockObtained() { ++gLive; }
void BlockReleased() { --gLive; }

constexpr misc::internal::BlockHooks kBlockHooks{AdmitBlock, BlockObtained, BlockReleased};
[[maybe_unused]] const bool gBlockHooksSet = (misc::internal::SetBlockHooks(&kBlockHooks), true);

}  // namespace

void FailAllocationAfter(std::int64_t n) {
  gFailed = false;
  gCountdown = n;
}

void DisarmAllocationFailure() { gCountdown = -1; }

bool AllocationFailureHappened() { return gFailed; }

std::int64_t LiveAllocations() { return gLive; }

int ForEachAllocationFailure(const std::function<void(int n)>& operation) {
  int failures = 0;
  for (int n = 0;; ++n) {
    SCOPED_TRACE(::testing::Message() << "allocation " << n << " fails");
    const std::int64_t liveBefore = LiveAllocations();
    FailAllocationAfter(n);
    try {
      operation(n);
    } catch (...) {
      DisarmAllocationFailure();
      ADD_FAILURE() << "an unexpected exception escaped";
    }
    DisarmAllocationFailure();
    EXPECT_EQ(LiveAllocations(), liveBefore) << "allocations leaked";
    if (!AllocationFailureHappened()) return failures;
    ++failures;
  }
}

}  // namespace misc::test

// The replaced global allocation functions. Every form funnels into Allocate
// and Release above, the aligned ones through AllocateAligned and
// ReleaseAligned.
void* operator new(std::size_t size) {
  void* p = misc::test::Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  void* p = misc::test::Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return misc::test::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return misc::test::Allocate(size);
}
void operator delete(void* p) noexcept { misc::test::Release(p); }
void operator delete[](void* p) noexcept { misc::test::Release(p); }
void operator delete(void* p, std::size_t) noexcept { misc::test::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { misc::test::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { misc::test::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { misc::test::Release(p); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  void* p = misc::test::AllocateAligned(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  void* p = misc::test::AllocateAligned(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return misc::test::AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return misc::test::AllocateAligned(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept { misc::test::ReleaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { misc::test::ReleaseAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  misc::test::ReleaseAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  misc::test::ReleaseAligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  misc::test::ReleaseAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  misc::test::ReleaseAligned(p);
}
