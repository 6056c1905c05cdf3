// misc::oxMemoryIOStream is the library's concrete binary stream: an
// input/output stream whose bytes lie in one contiguous block of memory, with
// one position shared by reading and writing.
//
// The block is of one of two kinds:
//   - Owned: the stream allocates it and enlarges it by whole multiples of a
//     fixed increase step whenever a write needs more room. Growth is
//     additive: a write that does not fit adds (shortfall / step) + 1 steps,
//     so the room behind the written bytes is between 1 and step bytes.
//   - Attached: the caller's memory, handed over with Attach(). The stream
//     reads and overwrites it in place but never enlarges, replaces or
//     releases it; a write that would run past its end is refused.
//
// Ownership: an owned block is released when it is moved to a larger one,
// when Attach() replaces it, when a move assigns another stream over it, and
// when the stream is destroyed. Attached memory stays the caller's, who keeps
// it alive while the stream uses it. A stream can be moved, not copied; its
// block, owned or attached, goes with it.
//
// Thread safety: none; a stream is used by one thread at a time.
//
// Typical usage:
//   misc::oxMemoryIOStream stream(4096);  // Owned, grows by 4 KiB steps.
//   std::uint64_t count = sizeof(record);
//   stream.Write(&record, count);
//   stream.SetPosition(0);
//   misc::oxCompilerBIBasicTypes reader(&stream, false, false, false);

#ifndef MISC_STREAMS_OXMEMORYIOSTREAM_H_
#define MISC_STREAMS_OXMEMORYIOSTREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "misc/streams/oxBinStream.h"

namespace misc {

class oxMemoryIOStream : public oxPresetIOStream {
 public:
  // An empty stream without a block, increase step 1. Allocates nothing; the
  // first Write of N bytes allocates N + 1.
  oxMemoryIOStream() = default;

  // An owned block of exactly `increaseStep` bytes and no data.
  // THROWS misc::oxException, code 0, "mIncreaseStep should be greater than
  // zero" for a step of 0; misc::oxMemoryException with the step as its size
  // when the block cannot be allocated.
  explicit oxMemoryIOStream(const std::uint64_t& increaseStep);

  // Releases an owned block; attached memory is left untouched.
  ~oxMemoryIOStream() override;

  // Not copyable: a stream is moved, or its bytes are copied from GetBuffer().
  oxMemoryIOStream(const oxMemoryIOStream&) = delete;
  oxMemoryIOStream& operator=(const oxMemoryIOStream&) = delete;

  // Movable, so that a stream can be returned from a function and kept in a
  // std::vector. The new stream takes `other`'s block as it is (owned, or
  // attached: the same caller memory, still the caller's), its data, size,
  // capacity, step and position; no byte is copied, so GetBuffer() keeps its
  // value. `other` is left empty and usable: no block, size, capacity and
  // position 0, not attached, its step kept.
  oxMemoryIOStream(oxMemoryIOStream&& other) noexcept;

  // Releases the block this stream owns, then moves `other` into it as the
  // move constructor does. Moving a stream into itself changes nothing. When
  // `other` is attached to memory inside the block this stream owns, that
  // block is not released: the two streams exchange their states instead, so
  // `other` then owns the block, and the memory this stream is attached to
  // stays valid while `other` keeps it.
  oxMemoryIOStream& operator=(oxMemoryIOStream&& other) noexcept;

  using oxBinInputStream::Read;  // The signed form, which forwards here.

  // Copies min(count, GetSize() - GetPosition()) bytes to `buffer` and sets
  // `count` to that number. Never throws, never allocates. `buffer` may lie
  // anywhere, in the stream's own block too, overlapping the bytes read: the
  // result is that of taking the bytes first (memmove), and `count` may lie in
  // that block as well. Defined here so that it can be inlined (see the .cpp).
  void Read(void* buffer, std::uint64_t& count) override {
    const std::uint64_t left = mSize - Offset();
    const std::uint64_t asked = count;
    if (asked <= left) {
      MoveBytes(buffer, mCurrent, asked);
      mCurrent += asked;
      count = asked;
      return;
    }
    MoveBytes(buffer, mCurrent, left);
    mCurrent += left;
    count = left;
  }

  // Writes all `count` bytes at the position, or nothing at all; `count` is
  // left as it was. The data size becomes max(GetSize(), position + count),
  // so no written byte is ever beyond the data. `buffer` may lie anywhere, in
  // the stream's own block too (GetBuffer() + k), overlapping the bytes
  // written or not, and also when the write enlarges, and so moves, the block:
  // the result is that of taking the `count` source bytes first (memmove).
  // THROWS, changing nothing (block, data, size, capacity and position):
  //   misc::oxException, code 0, "oxMemoryIOStream::Write -> Attempt to write
  //     beyond attached memory!" when attached memory has too little room;
  //   misc::oxMemoryException, with the new capacity as its size, when the
  //     larger block cannot be allocated, or (saturated at 2^64 - 1) when it
  //     would need more than 2^32 - 1 steps or more than 2^64 - 1 bytes.
  void Write(const void* buffer, std::uint64_t& count) override;

  // Accepts 0 up to and including GetSize(); at GetSize() a Write appends.
  // THROWS misc::oxIdxRangeException<std::uint64_t> with GetSize() - 1
  // (unsigned, so 2^64 - 1 for an empty stream) as the max index accepted and
  // `position` as the index given; nothing changes.
  void SetPosition(const std::uint64_t& position) override;

  // The offset of the position from the start of the block.
  virtual std::uint64_t GetPosition() const;

  // Releases an owned block, then works on the caller's `size` bytes at
  // `memory`, all of which count as data; the position goes to 0. The stream
  // then stays attached: a further Attach moves it to other memory (the
  // memory attached already included, which rewinds it) and releases nothing;
  // only Attach(nullptr, ...), which throws, and being moved from leave it
  // unattached and empty.
  // THROWS:
  //   misc::oxMemoryException with `size` as its size when `memory` is null;
  //     the stream is then empty (no block, size 0, not attached);
  //   misc::oxException, code 0, "oxMemoryIOStream::Attach -> Memory lies
  //     inside the stream's own block!" when `memory` lies in the block that
  //     the stream owns (and would release), or its `size` bytes reach into
  //     it, or `size` is 0 and `memory` is the block's end (GetBuffer() +
  //     GetCapacity()); nothing changes.
  virtual void Attach(void* memory, const std::uint64_t& size);

  // The block's first byte (null without a block). Valid until the next Write
  // that enlarges the block, the next Attach, or the stream's destruction.
  std::uint8_t* GetBuffer() const override { return mBuffer; }
  std::uint64_t GetSize() const override { return mSize; }

  std::uint64_t GetCapacity() const noexcept { return mCapacity; }
  std::uint64_t GetIncreaseStep() const noexcept { return mIncreaseStep; }
  bool IsAttached() const noexcept { return mAttached; }

 private:
  // The position as an offset; what GetPosition() returns, without a virtual
  // call.
  std::uint64_t Offset() const noexcept { return static_cast<std::uint64_t>(mCurrent - mBuffer); }
  // Moves the data to an owned block that has room for `count` more bytes at
  // the position, and returns where the `count` bytes at `source` are now:
  // carried along, at the same offset, if they lay in the old block, else
  // `source` itself. Throws as Write documents; changes nothing when it throws.
  const void* Enlarge(std::uint64_t count, const void* source);
  // memmove of `count` bytes; large counts go to the library's own copy.
  static void MoveBytes(void* to, const void* from, std::uint64_t count) noexcept {
    if (count >= kLargeMove) {
      MoveLargeBytes(to, from, count);
    } else if (count != 0) {
      std::memmove(to, from, static_cast<std::size_t>(count));
    }
  }
  static void MoveLargeBytes(void* to, const void* from, std::uint64_t count) noexcept;
  // From this count on a move is large: it goes to the library's own copy,
  // which chooses how to copy it (misc/streams/internal/copy_bytes.cpp).
  // Below it the C library's memmove is right at any relative alignment: its
  // vector code copies such counts, the string instructions that some
  // processors run slowly between blocks that are not co-aligned take over
  // only above it.
  static constexpr std::uint64_t kLargeMove = 2048;
  void ReleaseOwnedBlock() noexcept;
  // Drops the block without releasing it: empty, not attached, the step kept.
  void ForgetBlock() noexcept;

  // Invariants: mSize <= mCapacity and GetPosition() <= mSize. The block
  // holds mCapacity bytes; bytes [0, mSize) are data.
  std::uint64_t mIncreaseStep = 1;   // An owned block grows by whole multiples of this (> 0).
  std::uint64_t mSize = 0;           // Bytes of data, counted from mBuffer.
  std::uint64_t mCapacity = 0;       // Bytes in the block.
  std::uint8_t* mBuffer = nullptr;   // The block; null while there is none.
  std::uint8_t* mCurrent = nullptr;  // The position: where the next Read or Write begins.
  bool mAttached = false;            // The block is the caller's (set by Attach).
};

}  // namespace misc

#endif  // MISC_STREAMS_OXMEMORYIOSTREAM_H_
