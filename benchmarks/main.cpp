// The benchmark suite's entry point. It starts (and joins) one thread before
// any benchmark runs: libstdc++ counts std::shared_ptr without atomic
// instructions for as long as a process has never started a thread, and the
// library is used in threaded programs, so every peer is measured as it runs
// there.

#include <benchmark/benchmark.h>

#include <thread>

int main(int argc, char** argv) {
  std::thread([] {}).join();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
