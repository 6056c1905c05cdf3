// An exception with a three-deep history, thrown and caught, against
// std::runtime_error nested to the same depth with std::throw_with_nested.
//
// Both sides do the same work: the innermost error is thrown; each of three
// levels catches what came from below and throws its own error carrying it
// (the history of misc::oxException, the nested exception of the standard
// one); the outermost is caught. The library's side is measured twice: with
// a throw expression, like the standard side, and through Throw(), which by
// its contract throws a copy of the object it is called on.

#include <benchmark/benchmark.h>

#include <exception>
#include <stdexcept>

#include "misc/exceptions/oxException.h"

namespace {

constexpr int kDepth = 3;

[[noreturn]] void RaiseOx(int level) {
  if (level == 0) throw misc::oxException(1, L"The record could not be read", nullptr);
  try {
    RaiseOx(level - 1);
  } catch (const misc::oxException& cause) {
    throw misc::oxException(level + 1, L"The step above it failed too", &cause);
  }
}

// The same through Throw(), which throws a copy of the exception it is called
// on, as a handler does with an exception it holds by reference.
[[noreturn]] void RaiseOxThrow(int level) {
  if (level == 0) misc::oxException(1, L"The record could not be read", nullptr).Throw();
  try {
    RaiseOxThrow(level - 1);
  } catch (const misc::oxException& cause) {
    misc::oxException(level + 1, L"The step above it failed too", &cause).Throw();
  }
}

[[noreturn]] void RaiseStd(int level) {
  if (level == 0) throw std::runtime_error("The record could not be read");
  try {
    RaiseStd(level - 1);
  } catch (const std::runtime_error&) {
    std::throw_with_nested(std::runtime_error("The step above it failed too"));
  }
}

void ExceptionOx(benchmark::State& state, void (*raise)(int)) {
  for (auto _ : state) {
    try {
      raise(kDepth);
    } catch (const misc::oxException& e) {
      if (e.GetErrorHistory().size() != kDepth) {
        state.SkipWithError("the history is not three deep");
        break;
      }
      benchmark::DoNotOptimize(&e);
    }
  }
}

// The depth of a nested standard exception: how many causes lie behind it.
int NestedDepth(const std::exception& e) {
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& cause) {
    return 1 + NestedDepth(cause);
  }
  return 0;
}

void ExceptionStd(benchmark::State& state) {
  bool checked = false;
  for (auto _ : state) {
    try {
      RaiseStd(kDepth);
    } catch (const std::runtime_error& e) {
      if (!checked) {
        checked = true;
        if (NestedDepth(e) != kDepth) {
          state.SkipWithError("the nesting is not three deep");
          break;
        }
      }
      benchmark::DoNotOptimize(&e);
    }
  }
}

BENCHMARK_CAPTURE(ExceptionOx, throw, RaiseOx);
BENCHMARK_CAPTURE(ExceptionOx, Throw_method, RaiseOxThrow);
BENCHMARK(ExceptionStd);

}  // namespace
