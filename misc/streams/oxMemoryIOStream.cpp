#include "misc/streams/oxMemoryIOStream.h"

#include <cstring>
#include <limits>

#include "misc/exceptions/oxException.h"
#include "misc/exceptions/oxIdxRangeException.h"
#include "misc/exceptions/oxMemoryException.h"
#include "misc/streams/oxMemoryBlock.h"

namespace misc {
namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxSteps = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void ThrowZeroStep() {
  throw oxException(0, L"mIncreaseStep should be greater than zero", nullptr);
}

[[noreturn]] void ThrowAttachedFull() {
  throw oxException(0, L"oxMemoryIOStream::Write -> Attempt to write beyond attached memory!",
                    nullptr);
}

[[noreturn]] void ThrowAllocationFailed(std::uint64_t size) { throw oxMemoryException(size); }

// base + steps * step, saturated at 2^64 - 1; `exact` tells whether it fits.
// REQUIRES: step > 0.
std::uint64_t GrownCapacity(std::uint64_t base, std::uint64_t steps, std::uint64_t step,
                            bool& exact) {
  exact = steps <= (kMaxU64 - base) / step;
  return exact ? base + steps * step : kMaxU64;
}

}  // namespace

oxMemoryIOStream::oxMemoryIOStream(const std::uint64_t& increaseStep)
    : mIncreaseStep(increaseStep) {
  if (increaseStep == 0) ThrowZeroStep();
  mBuffer = internal::AllocateBlock(increaseStep);
  if (mBuffer == nullptr) ThrowAllocationFailed(increaseStep);
  mCurrent = mBuffer;
  mCapacity = increaseStep;
}

oxMemoryIOStream::~oxMemoryIOStream() { ReleaseOwnedBlock(); }

void oxMemoryIOStream::Write(const void* buffer, std::uint64_t& count) {
  const std::uint64_t n = count;
  if (mCapacity - Offset() < n) {
    if (mAttached) ThrowAttachedFull();
    Enlarge(n);
  }
  if (n == 0) return;
  std::memcpy(mCurrent, buffer, static_cast<std::size_t>(n));
  mCurrent += n;
  const std::uint64_t end = Offset();
  if (end > mSize) mSize = end;
}

void oxMemoryIOStream::Enlarge(std::uint64_t count) {
  const std::uint64_t shortfall = count - (mCapacity - Offset());
  const std::uint64_t whole = shortfall / mIncreaseStep;
  const std::uint64_t steps = whole == kMaxU64 ? kMaxU64 : whole + 1;  // Saturated; refused below.
  bool exact = false;
  const std::uint64_t capacity = GrownCapacity(mCapacity, steps, mIncreaseStep, exact);
  if (!exact || steps > kMaxSteps) ThrowAllocationFailed(capacity);

  const std::uint64_t position = Offset();
  std::uint8_t* block = internal::EnlargeBlock(mBuffer, mCapacity, mSize, capacity);
  if (block == nullptr) ThrowAllocationFailed(capacity);
  mBuffer = block;
  mCurrent = block + position;
  mCapacity = capacity;
}

void oxMemoryIOStream::SetPosition(const std::uint64_t& position) {
  if (position > mSize) {
    throw oxIdxRangeException<std::uint64_t>(mSize - 1, position);
  }
  mCurrent = mBuffer + position;
}

std::uint64_t oxMemoryIOStream::GetPosition() const { return Offset(); }

void oxMemoryIOStream::Attach(void* memory, const std::uint64_t& size) {
  ReleaseOwnedBlock();
  if (memory == nullptr) {
    // Never keep a pointer that was just released: the stream is left empty.
    mBuffer = nullptr;
    mCurrent = nullptr;
    mSize = 0;
    mCapacity = 0;
    mAttached = false;
    ThrowAllocationFailed(size);
  }
  mBuffer = static_cast<std::uint8_t*>(memory);
  mCurrent = mBuffer;
  mSize = size;
  mCapacity = size;
  mAttached = true;
}

void oxMemoryIOStream::ReleaseOwnedBlock() noexcept {
  if (mBuffer != nullptr && !mAttached) internal::ReleaseBlock(mBuffer, mCapacity);
}

}  // namespace misc
