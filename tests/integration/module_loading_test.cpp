// The library in its real setting: linked statically into a shared library
// that a program loads at run time, calls from several threads and unloads,
// several times over. The program sees the module only through its exported
// C functions and measures, from outside, what the module leaves behind: the
// system mutexes and the handles of every kind the process holds, and the
// bytes allocated from its heaps.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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
  long handlesBefore = -1;  // Handles of every kind, as the mutexes.
  long handlesLoaded = -1;
  long handlesUsed = -1;
  long handlesAfter = -1;
  std::string handleKindsBefore;
  std::string handleKindsAfter;
  std::int64_t roundsAtLoad = -1;
  std::int64_t roundsAfterFirstUse = -1;
  std::int64_t roundsAfterSecondUse = -1;
  long long heapAfterFirstUse = -1;
  long long heapAfterSecondUse = -1;
  bool mappedAfterUnload = true;
  long long heapAfterUnload = -1;
  std::vector<std::string> failures;  // What the module's own checks reported.
};

// `count` threads at once, each running kRoundsPerThread rounds.
void UseFromThreads(misc_module::WorkFunction work, std::vector<std::string>& failures,
                    std::size_t count) {
  std::vector<std::string> reports(count);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < count; ++t) {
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

// The host's own thread library makes some of its objects on first need (an
// event for a lock the first time threads contend for it), at a moment that
// differs from run to run; bursts of threads beforehand make them before the
// first count, so that a count shows only what the modules leave.
void WarmUpThreads() {
  for (int burst = 0; burst < 50; ++burst) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * kThreads; ++t) threads.emplace_back([] { std::this_thread::yield(); });
    for (auto& thread : threads) thread.join();
  }
}

// Loads the module, uses it from several threads twice over, unloads it.
// Fatal failures are reported through gtest and end the cycle.
void RunCycle(Cycle& cycle, const char* moduleFile = kModuleFile, std::size_t threads = kThreads) {
  cycle.handleKindsBefore = misc::test::DescribeOpenHandles();
  cycle.handlesBefore = misc::test::CountOpenHandles();
  cycle.mutexesBefore = misc::test::CountOpenMutexes();
  std::string error;
  misc::test::ModuleHandle module = misc::test::LoadModule(moduleFile, error);
  ASSERT_NE(module, nullptr) << error;
  cycle.mutexesLoaded = misc::test::CountOpenMutexes();
  cycle.handlesLoaded = misc::test::CountOpenHandles();

  auto work = reinterpret_cast<misc_module::WorkFunction>(
      misc::test::FindFunction(module, misc_module::kWork));
  auto rounds = reinterpret_cast<misc_module::RoundsFunction>(
      misc::test::FindFunction(module, misc_module::kRounds));
  ASSERT_NE(work, nullptr);
  ASSERT_NE(rounds, nullptr);
  cycle.roundsAtLoad = rounds();

  // The first use may leave the runtime's one-time allocations of this load
  // behind; a second use of the same size must then leave the heap as it was.
  UseFromThreads(work, cycle.failures, threads);
  cycle.roundsAfterFirstUse = rounds();
  cycle.heapAfterFirstUse = misc::test::HeapBytesInUse();
  UseFromThreads(work, cycle.failures, threads);
  cycle.roundsAfterSecondUse = rounds();
  cycle.heapAfterSecondUse = misc::test::HeapBytesInUse();
  cycle.mutexesUsed = misc::test::CountOpenMutexes();
  cycle.handlesUsed = misc::test::CountOpenHandles();

  ASSERT_TRUE(misc::test::UnloadModule(module));
  cycle.mappedAfterUnload = misc::test::IsModuleMapped(moduleFile);
  cycle.mutexesAfter = misc::test::CountOpenMutexes();
  cycle.handlesAfter = misc::test::CountOpenHandles();
  cycle.handleKindsAfter = misc::test::DescribeOpenHandles();
  cycle.heapAfterUnload = misc::test::HeapBytesInUse();
}

TEST(ModuleLoading, ProcessLockLivesFromLoadToUnloadAndNothingLeaks) {
  // Every cycle runs before anything is checked, so that gtest's own records
  // (traces, failures) are not allocated between two heap measurements.
  WarmUpThreads();
  std::vector<Cycle> cycles(kCycles);
  for (Cycle& cycle : cycles) cycle.failures.reserve(2 * kThreads);
  for (Cycle& cycle : cycles) {
    RunCycle(cycle);
    if (HasFatalFailure()) return;
  }
  const Cycle& first = cycles.front();
  ASSERT_GE(first.mutexesBefore, 0) << "open mutexes cannot be counted here";
  ASSERT_GE(first.heapAfterUnload, 0) << misc::test::HeapMeasurementRequirement();
  ASSERT_GE(first.handlesBefore, 0) << "open handles cannot be counted here";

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
    // No handle of any kind outlives an unload. The first two cycles may leave
    // what the process makes once (the loader's caches, the thread library
    // loaded for good and the objects it makes when threads first contend).
    // From the third on, a cycle leaves at most one handle (the checks after
    // this loop say how often).
    if (c >= 2) {
      EXPECT_LE(cycle.handlesAfter, cycle.handlesBefore + 1)
          << "before the load: " << cycle.handleKindsBefore
          << "\nafter the unload: " << cycle.handleKindsAfter;
    }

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
    if (c >= 2 && misc::test::UnloadReturnsEveryByte()) {
      EXPECT_EQ(cycle.heapAfterUnload, cycles[c - 1].heapAfterUnload)
          << "bytes still allocated after an unload";
    }
  }

  // A handle that a load, use or unload leaves behind is left by every cycle,
  // since each cycle does the same work. The thread library's one-time event
  // for a contended lock can still come after the first two cycles: the
  // threads first contend for that lock in whichever cycle the scheduler
  // makes them (seen under Wine on a loaded machine, once, in a later cycle).
  // So from the third cycle on, one cycle may leave one handle, and none other
  // may leave any: a handle per cycle fails in every one of them.
  int cyclesLeavingHandles = 0;
  std::string left;
  for (std::size_t c = 2; c < cycles.size(); ++c) {
    if (cycles[c].handlesAfter <= cycles[c].handlesBefore) continue;
    ++cyclesLeavingHandles;
    left += "\ncycle " + std::to_string(c) + ": " + cycles[c].handleKindsBefore + " -> " +
            cycles[c].handleKindsAfter;
  }
  EXPECT_LE(cyclesLeavingHandles, 1) << "cycles that left handles:" << left;
}

// Six cycles of `moduleFile`, its calls made from one thread at a time; the
// handles each cycle from the second on left open, as "+n" per cycle. (Each
// load's own copy of the runtime makes an event when threads first contend
// for one of its locks, in whichever cycle that happens first: with one thread
// at a time the count is the same in every run.)
std::string HandlesLeftPerCycle(const char* moduleFile) {
  WarmUpThreads();
  std::vector<Cycle> cycles(kCycles);
  std::string left;
  for (Cycle& cycle : cycles) {
    RunCycle(cycle, moduleFile, 1);
    if (::testing::Test::HasFatalFailure()) return "cycle failed";
    if (&cycle != &cycles.front())
      left += " +" + std::to_string(cycle.handlesAfter - cycle.handlesBefore);
  }
  return left;
}

// Where the whole runtime is linked into the module (MinGW's -static), each
// load has a fresh copy of the runtime, and what that copy leaves open at
// unload is the runtime's (measured by a module of the same runtime work
// without misc). A module that links misc the same way leaves no more.
TEST(ModuleLoading, WithTheRuntimeLinkedInMiscLeavesNoHandleOfItsOwn) {
  const std::string runtimeOnly = HandlesLeftPerCycle(MISC_REFERENCE_MODULE_FILE);
  const std::string withMisc = HandlesLeftPerCycle(MISC_STATIC_RUNTIME_MODULE_FILE);
  EXPECT_EQ(withMisc, runtimeOnly) << "handles left per cycle with misc, and by the runtime alone";
  std::printf("handles left per cycle by the runtime alone:%s\n", runtimeOnly.c_str());
}

}  // namespace
