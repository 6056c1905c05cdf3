// The POSIX port's fixture for the contract suite (port_fixture.h), through
// the tables of memory_calls_posix.h and mutex_calls_posix.h.

#include <pthread.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <memory>

#include "misc/internal/platform/port_fixture.h"
#include "misc/internal/platform/posix/memory_calls_posix.h"
#include "misc/internal/platform/posix/mutex_calls_posix.h"

namespace misc::test {
namespace {

using platform::MemoryCalls;
using platform::MutexCalls;

MutexCalls gReal;  // The calls before a failure replaced them.

// Puts the tables back as they were when it goes.
class TablesKept : public SystemFailure {
 public:
  ~TablesKept() override {
    platform::GetMemoryCalls() = mMemory;
    platform::GetMutexCalls() = mMutex;
  }

 private:
  MemoryCalls mMemory = platform::GetMemoryCalls();
  MutexCalls mMutex = platform::GetMutexCalls();
};

class RefusedPages final : public TablesKept {
 public:
  RefusedPages() {
    MemoryCalls& calls = platform::GetMemoryCalls();
    calls.mmap = [](void*, std::size_t, int, int, int, off_t) noexcept -> void* {
      return MAP_FAILED;
    };
    // Null where the system has no remap: a block then grows by a new mapping.
    if (calls.remap != nullptr) {
      calls.remap = [](void*, std::size_t, std::size_t) -> void* { return MAP_FAILED; };
    }
  }
};

class RefusedMutexes final : public TablesKept {
 public:
  RefusedMutexes() {
    platform::GetMutexCalls().init = [](pthread_mutex_t*, const pthread_mutexattr_t*) noexcept {
      return EAGAIN;
    };
  }
};

class FailedWaits final : public TablesKept {
 public:
  FailedWaits() {
    MutexCalls& calls = platform::GetMutexCalls();
    calls.lock = [](pthread_mutex_t*) noexcept { return EINVAL; };
    calls.tryLock = [](pthread_mutex_t*) noexcept { return EINVAL; };
  }
};

// The system takes the mutex and reports EOWNERDEAD, as it does for a robust
// mutex whose owner ended.
class OwnerEnds final : public TablesKept {
 public:
  OwnerEnds() {
    MutexCalls& calls = platform::GetMutexCalls();
    calls.lock = [](pthread_mutex_t* m) noexcept {
      const int result = gReal.lock(m);
      return result == 0 ? EOWNERDEAD : result;
    };
    calls.tryLock = [](pthread_mutex_t* m) noexcept {
      const int result = gReal.tryLock(m);
      return result == 0 ? EOWNERDEAD : result;
    };
  }
};

}  // namespace

std::unique_ptr<SystemFailure> RefusePages() { return std::make_unique<RefusedPages>(); }

std::unique_ptr<SystemFailure> RefuseMutexes() { return std::make_unique<RefusedMutexes>(); }

std::unique_ptr<SystemFailure> FailMutexWaits() { return std::make_unique<FailedWaits>(); }

std::unique_ptr<SystemFailure> ReportOwnerEnds() {
  gReal = platform::GetMutexCalls();
  // Only a robust mutex knows of an owner's end.
  if (gReal.consistent == nullptr) return nullptr;
  return std::make_unique<OwnerEnds>();
}

}  // namespace misc::test
