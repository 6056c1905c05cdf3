// The shared pointer against std::shared_ptr, and the process lock against
// the mutex it is built on and against std::recursive_mutex.
//
// Copy + release: every thread copies one handle that all threads share and
// lets the copy go, so the count of one control block is raised and lowered
// by 1, 4 or 8 threads at once. main() has started a thread before this runs.
//
// Copy + read + release: the same, each copy also reading the object.
//
// Copy + release, one object per thread: no count is shared, only the cache
// lines around the blocks.
//
// Lock + Unlock: the process lock, uncontended, against the robust recursive
// pthread mutex it is built on and against a std::recursive_mutex. (The suite
// builds on Linux only, where the process lock is a pthread mutex; on Windows
// it is a kernel mutex.)

#include <benchmark/benchmark.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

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

// The mechanism's own cost: a bare spin lock of exactly the block's kind (a
// compare-and-exchange 0 -> 1 with a full barrier to take it, one yield after
// each failed try, an exchange with 0 with a full barrier to release it)
// around a plain count, raised and lowered as a copy and a release do. What
// oxSharedPtr costs beyond this is its own overhead; what std::shared_ptr
// saves against it is the mechanism's (two atomic additions instead of two
// lock-unlock pairs).
struct alignas(64) BareSpinBlock {
  std::uint32_t mCount = 1;
  std::atomic<std::int32_t> mLock{0};
};

void BareSpinLock(BareSpinBlock& block) {
  for (;;) {
    std::int32_t expected = 0;
    if (block.mLock.compare_exchange_strong(expected, 1, std::memory_order_seq_cst)) return;
    std::this_thread::yield();
  }
}

void BareSpinUnlock(BareSpinBlock& block) { block.mLock.exchange(0, std::memory_order_seq_cst); }

void SharedCopySpinLock(benchmark::State& state) {
  static BareSpinBlock block;
  for (auto _ : state) {
    BareSpinLock(block);
    ++block.mCount;
    BareSpinUnlock(block);
    BareSpinLock(block);
    const std::uint32_t left = --block.mCount;
    BareSpinUnlock(block);
    benchmark::DoNotOptimize(left);
  }
  if (state.thread_index() == 0 && block.mCount != 1) {
    state.SkipWithError("the count did not come back to 1");
  }
}

BENCHMARK(SharedCopyOx)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(SharedCopyStd)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(SharedCopySpinLock)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// A handle made from a new object and released, one thread: the object's
// allocation, the block's, and the last release that frees both, against
// std::shared_ptr made from the same new (which allocates its own control
// block beside the object in the same way).
void SharedMakeOx(benchmark::State& state) {
  for (auto _ : state) {
    misc::oxSharedPtr<Payload> handle(new Payload);
    benchmark::DoNotOptimize(handle.Get());
  }
}

void SharedMakeStd(benchmark::State& state) {
  for (auto _ : state) {
    std::shared_ptr<Payload> handle(new Payload);
    benchmark::DoNotOptimize(handle.get());
  }
}

BENCHMARK(SharedMakeOx);
BENCHMARK(SharedMakeStd);

// A block's own allocation and release, against the aligned operator new and
// delete that a structure of the same alignment takes otherwise.
struct alignas(64) AlignedBlock {
  std::uint32_t mCount = 1;
  bool mOwnsObject = true;
  std::atomic<std::int32_t> mLock{0};
};

void BlockAllocationOx(benchmark::State& state) {
  for (auto _ : state) {
    auto* block = new (std::nothrow) misc::oxSharedBlock;
    benchmark::DoNotOptimize(block);
    delete block;
  }
}

void BlockAllocationAligned(benchmark::State& state) {
  for (auto _ : state) {
    auto* block = new AlignedBlock;
    benchmark::DoNotOptimize(block);
    delete block;
  }
}

BENCHMARK(BlockAllocationOx);
BENCHMARK(BlockAllocationAligned);

// Copy + read + release: as above, and each copy reads the object through
// itself, as a holder does. The writes to the count then also cost the
// readers of the object whatever cache line the two share.
void SharedReadOx(benchmark::State& state) {
  const misc::oxSharedPtr<Payload>& shared = SharedOx();
  for (auto _ : state) {
    misc::oxSharedPtr<Payload> copy(shared);
    int value = copy ? copy->mValue : 0;  // The same test for both pointers.
    benchmark::DoNotOptimize(value);
  }
}

void SharedReadStd(benchmark::State& state) {
  const std::shared_ptr<Payload>& shared = SharedStd();
  for (auto _ : state) {
    std::shared_ptr<Payload> copy(shared);
    int value = copy ? copy->mValue : 0;
    benchmark::DoNotOptimize(value);
  }
}

BENCHMARK(SharedReadOx)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(SharedReadStd)->Threads(4)->Threads(8)->UseRealTime();

// Copy + release, one object per thread: each thread copies a handle of its
// own object, so no count is shared. The objects were made first and then
// handed to their handles, so their blocks were allocated one after the
// other and lie side by side in the heap: what one thread's count costs
// another is then only what their blocks' cache lines share.
constexpr int kMaxThreads = 8;

template <typename Handle>
const Handle& OwnHandle(int thread) {
  static const auto handles = [] {
    std::array<Payload*, kMaxThreads> objects{};
    for (Payload*& object : objects) object = new Payload;
    std::array<Handle, kMaxThreads> made;
    for (std::size_t i = 0; i < made.size(); ++i) made[i] = Handle(objects[i]);
    return made;
  }();
  return handles[static_cast<std::size_t>(thread)];
}

void SharedOwnCopyOx(benchmark::State& state) {
  const auto& own = OwnHandle<misc::oxSharedPtr<Payload>>(state.thread_index());
  for (auto _ : state) {
    misc::oxSharedPtr<Payload> copy(own);
    benchmark::DoNotOptimize(copy.Get());
  }
}

void SharedOwnCopyStd(benchmark::State& state) {
  const auto& own = OwnHandle<std::shared_ptr<Payload>>(state.thread_index());
  for (auto _ : state) {
    std::shared_ptr<Payload> copy(own);
    benchmark::DoNotOptimize(copy.get());
  }
}

BENCHMARK(SharedOwnCopyOx)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(SharedOwnCopyStd)->Threads(4)->Threads(8)->UseRealTime();

// The bound on one thread: the cost of one atomic read-modify-write with a
// full barrier on a cache line no other thread touches. A copy + release of
// std::shared_ptr makes two (an increment and a decrement); one of
// oxSharedPtr makes four (the lock's compare-and-exchange and its releasing
// exchange, once for the copy and once for the release).
void AtomicExchange(benchmark::State& state) {
  alignas(64) static std::atomic<std::int32_t> word{0};
  std::int32_t value = 0;
  for (auto _ : state) {
    value = word.exchange(value + 1, std::memory_order_seq_cst);
    benchmark::DoNotOptimize(value);
  }
}

BENCHMARK(AtomicExchange);

// The cost of one failed try under contention: the lock yields the processor
// (sched_yield here, SwitchToThread on Windows) before it tries again.
void ThreadYield(benchmark::State& state) {
  for (auto _ : state) std::this_thread::yield();
}

BENCHMARK(ThreadYield);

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

// The bound on Linux: the process lock is a robust recursive pthread mutex
// (robust, so that a lock whose owner ended is reported rather than waited for
// for ever), which glibc locks through a longer path than the plain recursive
// mutex behind std::recursive_mutex. This is that mutex, called directly.
void LockRobustPthread(benchmark::State& state) {
  static pthread_mutex_t mutex;
  static const bool ready = [] {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const bool made = pthread_mutex_init(&mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return made;
  }();
  if (!ready) state.SkipWithError("the mutex could not be made");
  for (auto _ : state) {
    pthread_mutex_lock(&mutex);
    pthread_mutex_unlock(&mutex);
  }
}

BENCHMARK(LockOx);
BENCHMARK(LockStd);
BENCHMARK(LockRobustPthread);

}  // namespace
