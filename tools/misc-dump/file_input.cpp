#include "tools/misc-dump/file_input.h"

#include <cstring>
#include <utility>

namespace misc::dump {
namespace {

// "cannot open 'x.bin': No such file or directory": what failed, the name as
// the tool was given it and the system's reason.
FileError Describe(const char* what, const std::string& path, const oxFileException& error) {
  return FileError{std::string(what) + " '" + path + "': " + error.GetReason().ToUtf8()};
}

// The bytes between the stream's position and its end when it is a regular
// file; nothing for a pipe, a terminal or a device, or when the system
// cannot tell.
std::optional<std::uint64_t> LeftInFile(const oxFileInputStream& stream) {
  std::optional<std::uint64_t> size;
  try {
    size = stream.GetFileSize();
  } catch (const oxFileException&) {
    return std::nullopt;
  }
  if (!size || *size < stream.GetPosition()) return std::nullopt;
  return *size - stream.GetPosition();
}

}  // namespace

FileInput::FileInput(std::string path) : mPath(std::move(path)) {
  try {
    // Unbuffered: the chunk below is the one buffer.
    mStream = &mOwned.emplace(mPath, 0);
  } catch (const oxFileException& e) {
    throw Describe("cannot open", mPath, e);
  }
  mStart = mStream->GetPosition();
  mSize = LeftInFile(*mStream);
  mChunk.resize(kChunkSize);
  mBegin = mChunk.data();
  mNext = mEnd = mBegin;
}

FileInput::FileInput(oxFileInputStream* stream, std::string name)
    : mPath(std::move(name)), mStream(stream) {
  if (mStream == nullptr) {
    try {
      mStream = &mOwned.emplace(oxFileInputStream::StandardInput(0));
    } catch (const oxFileException& e) {
      throw Describe("cannot open", mPath, e);
    }
  }
  mStart = mStream->GetPosition();
  mSize = LeftInFile(*mStream);
  mChunk.resize(kChunkSize);
  mBegin = mChunk.data();
  mNext = mEnd = mBegin;
}

// Opened for reading only: the stream's destructor closes it, and a failed
// close loses nothing.
FileInput::~FileInput() = default;

bool FileInput::Refill() {
  std::uint64_t got = mChunk.size();
  try {
    mStream->Read(mBegin, got);
  } catch (const oxFileException& e) {
    throw Describe("cannot read", mPath, e);
  }
  // Every byte of the chunk was handed out: the next one starts where it ended.
  mChunkOffset += static_cast<std::uint64_t>(mEnd - mBegin);
  mNext = mBegin;
  mEnd = mBegin + got;
  mFetched += got;
  // A file that grew since it was opened is read to its new end; its size
  // follows, so that BytesLeft never counts below zero.
  if (mSize && mFetched > *mSize) mSize = mFetched;
  return got != 0;
}

void FileInput::Read(void* buffer, std::uint64_t& count) {
  auto* out = static_cast<unsigned char*>(buffer);
  // The reader asks for one stored value at a time, 1 to 8 bytes, which are
  // nearly always in the chunk already. The usual sizes are copied as one
  // load and one store of their width: the reader then loads the value whole,
  // which a copy byte by byte would make wait (a wide load cannot take its
  // bytes from several narrower stores still in flight).
  const auto left = static_cast<std::size_t>(mEnd - mNext);
  if (count <= 8 && count <= left) {
    const unsigned char* from = mNext;
    const auto size = static_cast<std::size_t>(count);
    // No call for the other sizes either (two overlapping fixed copies): a
    // call here would make the whole path save and restore registers.
    switch (size) {
      case 0:
        break;
      case 1:
        *out = *from;
        break;
      case 2:
        std::memcpy(out, from, 2);
        break;
      case 3:
        std::memcpy(out, from, 2);
        out[2] = from[2];
        break;
      case 4:
        std::memcpy(out, from, 4);
        break;
      case 8:
        std::memcpy(out, from, 8);
        break;
      default:  // 5 to 7.
        std::memcpy(out, from, 4);
        std::memcpy(out + size - 4, from + size - 4, 4);
    }
    mNext += size;
    return;
  }
  // A string's characters, in the chunk too: one copy, the call last, so
  // that the path saves no registers either.
  if (count <= left) {
    const unsigned char* from = mNext;
    const auto size = static_cast<std::size_t>(count);
    mNext += size;
    std::memcpy(out, from, size);
    return;
  }
  // Out of line, so that the paths above save no registers of the loop's
  // (the DumpProcess/text row).
  ReadAcrossChunks(out, count);
}

void FileInput::ReadAcrossChunks(unsigned char* out, std::uint64_t& count) {
  std::uint64_t copied = 0;
  while (copied < count) {
    if (mNext == mEnd && !Refill()) break;
    const std::uint64_t wanted = count - copied;
    const auto available = static_cast<std::size_t>(mEnd - mNext);
    const std::size_t take = wanted < available ? static_cast<std::size_t>(wanted) : available;
    std::memcpy(out + copied, mNext, take);
    mNext += take;
    copied += take;
  }
  count = copied;
}

bool FileInput::SkipTo(std::uint64_t offset) {
  if (mSize && offset <= *mSize && offset > mFetched) {
    try {
      mStream->SetPosition(mStart + offset);
      mNext = mEnd = mBegin;
      mChunkOffset = mFetched = offset;
      return true;
    } catch (const oxFileException&) {
      // No position to set (a pipe): the bytes are read and dropped below.
    }
  }
  while (Offset() < offset) {
    if (mNext == mEnd && !Refill()) return false;
    const std::uint64_t wanted = offset - Offset();
    const auto available = static_cast<std::size_t>(mEnd - mNext);
    const std::size_t take = wanted < available ? static_cast<std::size_t>(wanted) : available;
    mNext += take;
  }
  return true;
}

bool FileInput::AtEnd() { return mNext == mEnd && !Refill(); }

}  // namespace misc::dump
