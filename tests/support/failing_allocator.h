// Test support: replaces the global operator new and delete of the test
// executable that links failing_allocator.cpp, so that a test can make the
// n-th allocation from now fail and can count the allocations still live.
// The memory stream's blocks, which do not come from operator new, count as
// allocations too: every block allocation and enlargement is one, through the
// stream's test seam (misc/streams/internal/oxMemoryBlock.h).
//
// Typical usage, making every allocation of an operation fail in turn:
//   misc::test::ForEachAllocationFailure([&](int n) {
//     ... run the operation, expect std::bad_alloc or the library's exception ...
//   });
//
// Arming is process-wide: arm it only around code that runs on one thread.

#ifndef MISC_TESTS_SUPPORT_FAILING_ALLOCATOR_H_
#define MISC_TESTS_SUPPORT_FAILING_ALLOCATOR_H_

#include <cstdint>
#include <functional>

namespace misc::test {

// Makes the allocation `n` allocations from now (0: the next one) fail, once.
void FailAllocationAfter(std::int64_t n);
// Stops any pending failure.
void DisarmAllocationFailure();
// True once the armed failure has happened.
bool AllocationFailureHappened();
// Allocations made through operator new and not yet deleted.
std::int64_t LiveAllocations();

// Runs `operation(n)` with the n-th allocation failing, for n = 0, 1, ...
// until a run completes without reaching its n-th allocation. Checks after
// each run that every allocation made during it has been released (nothing
// leaked), and returns the number of runs in which an allocation failed.
// `operation` catches what it expects; anything else escaping fails the test.
int ForEachAllocationFailure(const std::function<void(int n)>& operation);

}  // namespace misc::test

#endif  // MISC_TESTS_SUPPORT_FAILING_ALLOCATOR_H_
