// The shared pointer against std::shared_ptr, and the process lock against
// std::recursive_mutex.
//
// Copy + release: every thread copies one handle that all threads share and
// lets the copy go, so the count of one control block is raised and lowered
// by 1, 4 or 8 threads at once. main() has started a thread before this runs.
//
// Lock + Unlock: the process lock, uncontended, against a
// std::recursive_mutex, uncontended.

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include "misc/sync/oxMutex.h"
#include "misc/sync/oxSharedPtr.h"

namespace {

struct Payload {
  virtual ~Payload() = default;
  int mValue = 0;
};

const misc::oxSharedPtr<Payload>& SharedOx() {
  static const misc::oxSharedPtr<Payload> handle(new Payload);
  return handle;
}

const std::shared_ptr<Payload>& SharedStd() {
  static const std::shared_ptr<Payload> handle(new Payload);
  return handle;
}

void SharedCopyOx(benchmark::State& state) {
  const misc::oxSharedPtr<Payload>& shared = SharedOx();
  for (auto _ : state) {
    misc::oxSharedPtr<Payload> copy(shared);
    benchmark::DoNotOptimize(copy.Get());
  }
  if (state.thread_index() == 0 && shared.GetCount() != 1) {
    state.SkipWithError("the count did not come back to 1");
  }
}

void SharedCopyStd(benchmark::State& state) {
  const std::shared_ptr<Payload>& shared = SharedStd();
  for (auto _ : state) {
    std::shared_ptr<Payload> copy(shared);
    benchmark::DoNotOptimize(copy.get());
  }
}

BENCHMARK(SharedCopyOx)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(SharedCopyStd)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void LockOx(benchmark::State& state) {
  misc::oxMutex& lock = misc::GetProcessLock();
  for (auto _ : state) {
    lock.Lock();
    lock.Unlock();
  }
}

void LockStd(benchmark::State& state) {
  static std::recursive_mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    mutex.unlock();
  }
}

BENCHMARK(LockOx);
BENCHMARK(LockStd);

}  // namespace
