#include "misc/streams/oxMemoryIOStream.h"

#include <cstdint>
#include <utility>

#include "misc/exceptions/oxException.h"
#include "misc/exceptions/oxIdxRangeException.h"
#include "misc/exceptions/oxMemoryException.h"
#include "misc/streams/internal/copy_bytes.h"
#include "misc/streams/internal/oxMemoryBlock.h"

// Speed: Read is defined in the header so that the compiler can inline it
// wherever it knows, or guesses and checks, that a stream is a memory stream
// (the basic-types reader's elementary reads are such places): with a constant
// count the whole read is then one load and one store, since memmove of a
// small constant size compiles to them. It keeps two copies, so that the
// common one has the caller's (often constant) count, and makes no
// out-of-line call for small counts: an inlined caller's buffer and count then
// stay its own, and the compiler may keep the stream in registers. Counts of
// kLargeMove bytes and more go to internal::CopyBytes, which copies blocks
// that are not co-aligned with a loop of its own where some C libraries'
// memcpy is slow for them (misc/streams/internal/copy_bytes.cpp).

namespace misc {
namespace {

[[noreturn]] void ThrowZeroStep() {
  throw oxException(0, L"mIncreaseStep should be greater than zero", nullptr);
}

[[noreturn]] void ThrowAttachedFull() {
  throw oxException(0, L"oxMemoryIOStream::Write -> Attempt to write beyond attached memory!",
                    nullptr);
}

[[noreturn]] void ThrowAttachInsideOwnBlock() {
  throw oxException(0, L"oxMemoryIOStream::Attach -> Memory lies inside the stream's own block!",
                    nullptr);
}

[[noreturn]] void ThrowAllocationFailed(std::uint64_t size) { throw oxMemoryException(size); }

// The offset of `p` in the `size` bytes at `block`, if it lies among them.
// Compared as integers: the pointers may belong to unrelated objects.
bool OffsetIn(const void* p, const std::uint8_t* block, std::uint64_t size,
              std::uint64_t& offset) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  if (block == nullptr || at < start || at - start >= size) return false;
  offset = at - start;
  return true;
}

// True when `memory` lies in the `size` bytes at `block`, or the `count`
// bytes at `memory` reach into them. An empty range at the block's end,
// [block + size, block + size), is a range of the block too: a pointer to it
// is made from the block and dangles once the block is released. A non-empty
// range that starts there does not touch the block; it may be the memory of
// the next object.
bool Touches(const void* memory, std::uint64_t count, const std::uint8_t* block,
             std::uint64_t size) noexcept {
  if (block == nullptr || size == 0) return false;
  std::uint64_t offset = 0;
  if (OffsetIn(memory, block, size, offset)) return true;
  const auto at = reinterpret_cast<std::uintptr_t>(memory);
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  if (at < start) return start - at < count;
  return count == 0 && at - start == size;
}

}  // namespace

void oxMemoryIOStream::MoveLargeBytes(void* to, const void* from, std::uint64_t count) noexcept {
  internal::CopyBytes(to, from, count);
}

oxMemoryIOStream::oxMemoryIOStream(const std::uint64_t& increaseStep)
    : mIncreaseStep(increaseStep) {
  if (increaseStep == 0) ThrowZeroStep();
  const internal::Block block = internal::AllocateBlock(increaseStep);
  if (block.bytes == nullptr) ThrowAllocationFailed(increaseStep);
  mBuffer = block.bytes;
  mCurrent = block.bytes;
  mCapacity = block.capacity;
}

oxMemoryIOStream::~oxMemoryIOStream() { ReleaseOwnedBlock(); }

oxMemoryIOStream::oxMemoryIOStream(oxMemoryIOStream&& other) noexcept
    : mIncreaseStep(other.mIncreaseStep),
      mSize(other.mSize),
      mCapacity(other.mCapacity),
      mBuffer(other.mBuffer),
      mCurrent(other.mCurrent),
      mAttached(other.mAttached) {
  other.ForgetBlock();
}

oxMemoryIOStream& oxMemoryIOStream::operator=(oxMemoryIOStream&& other) noexcept {
  if (&other == this) return *this;
  if (other.mAttached && !mAttached &&
      Touches(other.mBuffer, other.mCapacity, mBuffer, mCapacity)) {
    // Releasing the block would leave this stream on freed memory.
    std::swap(mIncreaseStep, other.mIncreaseStep);
    std::swap(mSize, other.mSize);
    std::swap(mCapacity, other.mCapacity);
    std::swap(mBuffer, other.mBuffer);
    std::swap(mCurrent, other.mCurrent);
    std::swap(mAttached, other.mAttached);
    return *this;
  }
  ReleaseOwnedBlock();
  mIncreaseStep = other.mIncreaseStep;
  mSize = other.mSize;
  mCapacity = other.mCapacity;
  mBuffer = other.mBuffer;
  mCurrent = other.mCurrent;
  mAttached = other.mAttached;
  other.ForgetBlock();
  return *this;
}

void oxMemoryIOStream::Write(const void* buffer, std::uint64_t& count) {
  const std::uint64_t n = count;
  if (mCapacity - Offset() < n) {  // Does not fit: internal::GrowthFor decides the rest.
    if (mAttached) ThrowAttachedFull();
    buffer = Enlarge(n, buffer);
  }
  if (n == 0) return;
  MoveBytes(mCurrent, buffer, n);
  mCurrent += n;
  const std::uint64_t end = Offset();
  if (end > mSize) mSize = end;
}

const void* oxMemoryIOStream::Enlarge(std::uint64_t count, const void* source) {
  const internal::Growth growth = internal::GrowthFor(mCapacity, Offset(), count, mIncreaseStep);
  if (growth.refused) ThrowAllocationFailed(growth.capacity);

  // A source inside the block is carried over with the data, its bytes
  // behind the data included, and read from the new block: the old one is
  // released or moved by the enlargement.
  std::uint64_t keep = mSize;
  std::uint64_t sourceOffset = 0;
  const bool ownBytes = OffsetIn(source, mBuffer, mCapacity, sourceOffset);
  if (ownBytes) {
    const std::uint64_t sourceEnd =
        count < mCapacity - sourceOffset ? sourceOffset + count : mCapacity;
    if (sourceEnd > keep) keep = sourceEnd;
  }
  const std::uint64_t position = Offset();
  const internal::Block block = internal::EnlargeBlock({mBuffer, mCapacity}, keep, growth.capacity);
  if (block.bytes == nullptr) ThrowAllocationFailed(growth.capacity);
  mBuffer = block.bytes;
  mCurrent = block.bytes + position;
  mCapacity = block.capacity;
  return ownBytes ? block.bytes + sourceOffset : source;
}

void oxMemoryIOStream::SetPosition(const std::uint64_t& position) {
  if (position > mSize) {
    throw oxIdxRangeException<std::uint64_t>(mSize - 1, position);
  }
  mCurrent = mBuffer + position;
}

std::uint64_t oxMemoryIOStream::GetPosition() const { return Offset(); }

void oxMemoryIOStream::Attach(void* memory, const std::uint64_t& size) {
  const std::uint64_t bytes = size;  // `size` may lie in the block released below.
  if (memory != nullptr && !mAttached && Touches(memory, bytes, mBuffer, mCapacity))
    ThrowAttachInsideOwnBlock();
  ReleaseOwnedBlock();
  if (memory == nullptr) {
    ForgetBlock();  // Never keep a pointer that was just released.
    ThrowAllocationFailed(bytes);
  }
  mBuffer = static_cast<std::uint8_t*>(memory);
  mCurrent = mBuffer;
  mSize = bytes;
  mCapacity = bytes;
  mAttached = true;
}

void oxMemoryIOStream::ReleaseOwnedBlock() noexcept {
  if (!mAttached) internal::ReleaseBlock({mBuffer, mCapacity});
}

void oxMemoryIOStream::ForgetBlock() noexcept {
  mSize = 0;
  mCapacity = 0;
  mBuffer = nullptr;
  mCurrent = nullptr;
  mAttached = false;
}

}  // namespace misc
