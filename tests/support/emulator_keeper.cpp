// A Windows program that does nothing while a file exists: the Wine setup
// step of cmake/testing.cmake starts it so that one process of the prefix
// lives for the whole test run.
//
// Why: when the last program of a Wine prefix ends, Wine winds the prefix's
// service processes down, and the next program to start brings them up
// again, which costs seconds; in a prefix made moments before, that happens
// between nearly every two tests. With this program alive the tests start in
// a fraction of that.
//
// Usage: emulator_keeper FILE   returns 0 once FILE is gone (the cleanup step
// removes it), or after kMaxLife when the run was stopped before cleanup.
// Reads FILE's existence only; never writes.

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace {

constexpr std::chrono::minutes kMaxLife{15};
constexpr std::chrono::milliseconds kPoll{100};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path file = argv[1];
  const auto end = std::chrono::steady_clock::now() + kMaxLife;
  std::error_code ec;
  while (std::filesystem::exists(file, ec) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(kPoll);
  }
  return 0;
}
