// The library in its real setting: linked statically into a shared library
// that a program loads at run time, calls from several threads and unloads,
// several times over. The program sees the module only through its exported
// C functions and measures, from outside, what the module leaves behind: the
// system mutexes the process holds and the bytes allocated from its heaps.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/misc_module.h"
#include "tests/integration/module_host.h"

namespace {

constexpr char kModuleFile[] = MISC_TEST_MODULE_FILE;
constexpr int kThreads = 4;
constexpr int kRoundsPerThread = 250;
constexpr int kCycles = 6;

// What one load, use and unload of the module showed.
struct Cycle {
  long mutexesBefore = -1;
  long mutexesLoaded = -1;  // Right after loading, before any call.
  long mutexesUsed = -1;    // After every thread's calls.
  long mutexesAfter = -1;   // After unloading.
  std::int64_t roundsAtLoad = -1;
  std::int64_t roundsAfterFirstUse = -1;
  std::int64_t roundsAfterSecondUse = -1;
  long long heapAfterFirstUse = -1;
  long long heapAfterSecondUse = -1;
  bool mappedAfterUnload = true;
  long long heapAfterUnload = -1;
  std::vector<std::string> failures;  // What the module's own checks reported.
};

// kThreads threads at once, each running kRoundsPerThread rounds.
void UseFromThreads(misc_module::WorkFunction work, std::vector<std::string>& failures) {
  std::vector<std::string> reports(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([work, &reports, t] {
      char failure[256] = {};
      if (work(kRoundsPerThread, failure, sizeof failure) != 1) reports[t] = failure;
    });
  }
  for (auto& thread : threads) thread.join();
  for (auto& report : reports) {
    if (!report.empty()) failures.push_back(std::move(report));
  }
}

// Loads the module, uses it from several threads twice over, unloads it.
// Fatal failures are reported through gtest and end the cycle.
void RunCycle(Cycle& cycle) {
  cycle.mutexesBefore = misc_test::CountOpenMutexes();
  std::string error;
  misc_test::ModuleHandle module = misc_test::LoadModule(kModuleFile, error);
  ASSERT_NE(module, nullptr) << error;
  cycle.mutexesLoaded = misc_test::CountOpenMutexes();

  auto work = reinterpret_cast<misc_module::WorkFunction>(
      misc_test::FindFunction(module, misc_module::kWork));
  auto rounds = reinterpret_cast<misc_module::RoundsFunction>(
      misc_test::FindFunction(module, misc_module::kRounds));
  ASSERT_NE(work, nullptr);
  ASSERT_NE(rounds, nullptr);
  cycle.roundsAtLoad = rounds();

  // The first use may leave the runtime's one-time allocations of this load
  // behind; a second use of the same size must then leave the heap as it was.
  UseFromThreads(work, cycle.failures);
  cycle.roundsAfterFirstUse = rounds();
  cycle.heapAfterFirstUse = misc_test::HeapBytesInUse();
  UseFromThreads(work, cycle.failures);
  cycle.roundsAfterSecondUse = rounds();
  cycle.heapAfterSecondUse = misc_test::HeapBytesInUse();
  cycle.mutexesUsed = misc_test::CountOpenMutexes();

  ASSERT_TRUE(misc_test::UnloadModule(module));
  cycle.mappedAfterUnload = misc_test::IsModuleMapped(kModuleFile);
  cycle.mutexesAfter = misc_test::CountOpenMutexes();
  cycle.heapAfterUnload = misc_test::HeapBytesInUse();
}

TEST(ModuleLoading, ProcessLockLivesFromLoadToUnloadAndNothingLeaks) {
  // Every cycle runs before anything is checked, so that gtest's own records
  // (traces, failures) are not allocated between two heap measurements.
  std::vector<Cycle> cycles(kCycles);
  for (Cycle& cycle : cycles) cycle.failures.reserve(2 * kThreads);
  for (Cycle& cycle : cycles) {
    RunCycle(cycle);
    if (HasFatalFailure()) return;
  }
  const Cycle& first = cycles.front();
  ASSERT_GE(first.mutexesBefore, 0) << "open mutexes cannot be counted here";
  ASSERT_GE(first.heapAfterUnload, 0) << misc_test::HeapMeasurementRequirement();

  for (std::size_t c = 0; c < cycles.size(); ++c) {
    SCOPED_TRACE("cycle " + std::to_string(c));
    const Cycle& cycle = cycles[c];
    // Exceptions arrived intact in the module's handlers, streams worked.
    EXPECT_EQ(cycle.failures, std::vector<std::string>());

    // The process lock is created by loading, before anything is called...
    EXPECT_EQ(cycle.mutexesLoaded, cycle.mutexesBefore + 1);
    // ...the calls create no further system mutex...
    EXPECT_EQ(cycle.mutexesUsed, cycle.mutexesLoaded);
    // ...and unloading closes it.
    EXPECT_EQ(cycle.mutexesAfter, cycle.mutexesBefore);
    EXPECT_EQ(cycle.mutexesBefore, first.mutexesBefore);

    // A fresh module each time: its statics start again, and it is gone after
    // the unload, so its static destructors ran.
    EXPECT_EQ(cycle.roundsAtLoad, 0);
    EXPECT_FALSE(cycle.mappedAfterUnload);
    // No update was lost, so the lock kept the threads' rounds apart.
    EXPECT_EQ(cycle.roundsAfterFirstUse, kThreads * kRoundsPerThread);
    EXPECT_EQ(cycle.roundsAfterSecondUse, 2 * kThreads * kRoundsPerThread);

    // Calls leave nothing allocated behind them...
    EXPECT_EQ(cycle.heapAfterSecondUse, cycle.heapAfterFirstUse) << "bytes kept by calls";
    // ...and neither does a load and unload. The first two cycles may leave
    // the loader's and the runtime's one-time allocations (caches, thread
    // stacks kept for reuse); from then on each cycle must leave the heap
    // exactly as the one before it did, where the system's runtime allows.
    if (c >= 2 && misc_test::UnloadReturnsEveryByte()) {
      EXPECT_EQ(cycle.heapAfterUnload, cycles[c - 1].heapAfterUnload)
          << "bytes still allocated after an unload";
    }
  }
}

}  // namespace
