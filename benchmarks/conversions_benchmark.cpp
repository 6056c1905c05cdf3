// The decimal conversions against the C library and std::to_chars.
//
// ToString: misc::ToString, against swprintf into a 32-character buffer and
// against std::to_chars, each peer building the std::wstring that holds the
// result, as a text value must; and against itself built through a
// std::wstring moved into the value.
//
// FromString: misc::FromString, against swscanf with "%d" and against wcstol
// with the checks that make it a 32-bit conversion (something read, no range
// error, the result within the signed 32-bit range).

#include <benchmark/benchmark.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <string>

#include "misc/exceptions/conversions.h"
#include "misc/strings/oxString.h"

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

void ToStringOx(benchmark::State& state, std::uint64_t value) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    misc::oxString text = misc::ToString(value);
    benchmark::DoNotOptimize(text.GetWideString().data());
  }
}

void ToStringSwprintf(benchmark::State& state, std::uint64_t value) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    wchar_t buffer[32];
    if (std::swprintf(buffer, 32, L"%llu", static_cast<unsigned long long>(value)) < 0) {
      state.SkipWithError("swprintf failed");
      break;
    }
    std::wstring text(buffer);
    benchmark::DoNotOptimize(text.data());
  }
}

// The std::wstring's construction from the digits is a call here, as in any
// file that builds wide strings from narrow characters in more than one place
// (ToStringThroughWstring below is the second); in a file with only one, the
// compiler writes it out in its caller.
void ToStringToChars(benchmark::State& state, std::uint64_t value) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    char digits[20];
    const std::to_chars_result result = std::to_chars(digits, digits + 20, value);
    std::wstring text(digits, result.ptr);
    benchmark::DoNotOptimize(text.data());
  }
}

// The bound for building the value in one step: ToString's digits widened
// into a std::wstring of their own that is then moved into the value.
misc::oxString ToStringThroughWstring(const std::uint64_t& value) {
  char digits[20];
  const std::to_chars_result result = std::to_chars(digits, digits + 20, value);
  return misc::oxString(std::wstring(digits, result.ptr));
}

void ToStringPublicConstructor(benchmark::State& state, std::uint64_t value) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    misc::oxString text = ToStringThroughWstring(value);
    benchmark::DoNotOptimize(text.GetWideString().data());
  }
}

#define MISC_TO_STRING_CASES(function)                          \
  BENCHMARK_CAPTURE(function, 0, std::uint64_t{0});             \
  BENCHMARK_CAPTURE(function, 42, std::uint64_t{42});           \
  BENCHMARK_CAPTURE(function, 1000000, std::uint64_t{1000000}); \
  BENCHMARK_CAPTURE(function, max, kMaxU64)

MISC_TO_STRING_CASES(ToStringOx);

// The bound for short results: a text value holds a narrow string beside the
// wide one, which is built and destroyed with it, where the peers build one
// std::wstring. Its destruction is one more check in the caller whether the
// string left its own buffer, a branch taken for every short text.
void EmptyTextValue(benchmark::State& state) {
  for (auto _ : state) {
    misc::oxString text;
    benchmark::DoNotOptimize(text.GetWideString().data());
  }
}

void EmptyWstring(benchmark::State& state) {
  for (auto _ : state) {
    std::wstring text;
    benchmark::DoNotOptimize(text.data());
  }
}

BENCHMARK(EmptyTextValue);
BENCHMARK(EmptyWstring);
MISC_TO_STRING_CASES(ToStringSwprintf);
MISC_TO_STRING_CASES(ToStringToChars);
MISC_TO_STRING_CASES(ToStringPublicConstructor);

void FromStringOx(benchmark::State& state, const wchar_t* digits) {
  const misc::oxString text(digits);
  for (auto _ : state) {
    std::int32_t value = 0;
    misc::FromString(text, value);
    benchmark::DoNotOptimize(value);
  }
}

void FromStringSwscanf(benchmark::State& state, const wchar_t* digits) {
  const misc::oxString text(digits);
  for (auto _ : state) {
    int value = 0;
    if (std::swscanf(text.GetWideString().c_str(), L"%d", &value) != 1) {
      state.SkipWithError("swscanf failed");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
}

void FromStringWcstol(benchmark::State& state, const wchar_t* digits) {
  const misc::oxString text(digits);
  for (auto _ : state) {
    const wchar_t* const begin = text.GetWideString().c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const long value = std::wcstol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
      state.SkipWithError("wcstol failed");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
}

// Every length of number from one to ten digits (odd and even counts take
// different ends of the two-digit loop), and the most negative value.
#define MISC_FROM_STRING_CASES(function)                  \
  BENCHMARK_CAPTURE(function, 0, L"0");                   \
  BENCHMARK_CAPTURE(function, 42, L"42");                 \
  BENCHMARK_CAPTURE(function, 123, L"123");               \
  BENCHMARK_CAPTURE(function, 4567, L"4567");             \
  BENCHMARK_CAPTURE(function, 12345, L"12345");           \
  BENCHMARK_CAPTURE(function, 654321, L"654321");         \
  BENCHMARK_CAPTURE(function, 1000000, L"1000000");       \
  BENCHMARK_CAPTURE(function, 87654321, L"87654321");     \
  BENCHMARK_CAPTURE(function, 123456789, L"123456789");   \
  BENCHMARK_CAPTURE(function, 2147483647, L"2147483647"); \
  BENCHMARK_CAPTURE(function, min, L"-2147483648")

MISC_FROM_STRING_CASES(FromStringOx);
MISC_FROM_STRING_CASES(FromStringSwscanf);
MISC_FROM_STRING_CASES(FromStringWcstol);

}  // namespace
