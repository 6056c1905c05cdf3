// Helpers shared by the fuzz harnesses: the entry point's declaration, a check
// that turns a broken expectation into a crash libFuzzer records, and a reader
// that draws the harness's choices from the fuzzer's bytes.

#ifndef MISC_FUZZ_FUZZ_SUPPORT_H_
#define MISC_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

// The entry point of every harness, called once per input by libFuzzer or by
// replay_main.cpp. Returns 0; a failure aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace misc::fuzz {

// Prints what broke and aborts, so that libFuzzer saves the input as a crash
// and a replay run fails.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  static_cast<void>(std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what));
  std::abort();
}

#define MISC_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::misc::fuzz::Fail(#condition, __FILE__, __LINE__))

// Runs `operation`, which must throw exactly E (not a subclass), and hands the
// caught object to `check`. Returning normally or throwing anything else fails.
template <typename E, typename Operation, typename Check>
void ExpectThrow(Operation&& operation, Check&& check, const char* what) {
  try {
    operation();
  } catch (const E& e) {
    if (typeid(e) != typeid(E)) Fail(what, __FILE__, __LINE__);
    check(e);
    return;
  } catch (...) {
    Fail(what, __FILE__, __LINE__);
  }
  Fail(what, __FILE__, __LINE__);
}

// Draws values from the input, front to back. Past the end every draw gives
// zero bits, so a harness never reads outside the input and short inputs end
// in a predictable state.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : mData(data), mLeft(size) {}

  bool Empty() const { return mLeft == 0; }
  std::size_t Left() const { return mLeft; }

  std::uint8_t Byte() {
    if (mLeft == 0) return 0;
    --mLeft;
    return *mData++;
  }

  // `bytes` (at most 8) bytes, least significant first.
  std::uint64_t Bits(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{Byte()} << (8 * i);
    return value;
  }

  // One of the `N` values of `table`, chosen by the next byte.
  template <typename T, std::size_t N>
  T Pick(const T (&table)[N]) {
    return table[Byte() % N];
  }

  // Copies up to `count` bytes into `out`; the rest of `out` is left as it is.
  void Copy(std::uint8_t* out, std::size_t count) {
    const std::size_t n = count < mLeft ? count : mLeft;
    if (n > 0) std::memcpy(out, mData, n);
    mData += n;
    mLeft -= n;
  }

 private:
  const std::uint8_t* mData;
  std::size_t mLeft;
};

}  // namespace misc::fuzz

#endif  // MISC_FUZZ_FUZZ_SUPPORT_H_
