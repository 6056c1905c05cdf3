#include "tools/misc-dump/file_input.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/misc-dump/platform/system.h"

namespace misc::dump {
namespace {

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

}  // namespace

FileInput::FileInput(std::string path) : mPath(std::move(path)) {
  errno = 0;
  mFile = platform::OpenForReading(mPath);
  if (mFile == nullptr) throw FileError{"cannot open '" + mPath + "': " + Reason(errno)};
  mOwnsFile = true;
  mSize = platform::BytesLeftInFile(mFile);
  mChunk.resize(kChunkSize);
}

FileInput::FileInput(std::FILE* file, std::string name) : mPath(std::move(name)), mFile(file) {
  platform::UseBinaryMode(mFile);
  mSize = platform::BytesLeftInFile(mFile);
  mChunk.resize(kChunkSize);
}

FileInput::~FileInput() {
  // Opened for reading only: a failed close loses nothing.
  if (mOwnsFile) static_cast<void>(std::fclose(mFile));
}

bool FileInput::Refill() {
  errno = 0;
  const std::size_t got = std::fread(mChunk.data(), 1, mChunk.size(), mFile);
  if (got == 0 && std::ferror(mFile) != 0) {
    throw FileError{"cannot read '" + mPath + "': " + Reason(errno)};
  }
  mNext = 0;
  mEnd = got;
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
  if (count <= 8 && count <= mEnd - mNext) {
    const unsigned char* from = mChunk.data() + mNext;
    const auto size = static_cast<std::size_t>(count);
    switch (size) {
      case 1:
        *out = *from;
        break;
      case 2:
        std::memcpy(out, from, 2);
        break;
      case 4:
        std::memcpy(out, from, 4);
        break;
      case 8:
        std::memcpy(out, from, 8);
        break;
      default:
        std::memcpy(out, from, size);
    }
    mNext += size;
    mOffset += size;
    return;
  }
  std::uint64_t copied = 0;
  while (copied < count) {
    if (mNext == mEnd && !Refill()) break;
    const std::uint64_t wanted = count - copied;
    const std::size_t available = mEnd - mNext;
    const std::size_t take = wanted < available ? static_cast<std::size_t>(wanted) : available;
    std::memcpy(out + copied, mChunk.data() + mNext, take);
    mNext += take;
    copied += take;
  }
  mOffset += copied;
  count = copied;
}

bool FileInput::SkipTo(std::uint64_t offset) {
  if (mOwnsFile && mSize && offset <= *mSize && offset > mFetched &&
      platform::SeekTo(mFile, offset)) {
    mNext = mEnd = 0;
    mOffset = mFetched = offset;
    return true;
  }
  while (mOffset < offset) {
    if (mNext == mEnd && !Refill()) return false;
    const std::uint64_t wanted = offset - mOffset;
    const std::size_t available = mEnd - mNext;
    const std::size_t take = wanted < available ? static_cast<std::size_t>(wanted) : available;
    mNext += take;
    mOffset += take;
  }
  return true;
}

bool FileInput::AtEnd() { return mNext == mEnd && !Refill(); }

}  // namespace misc::dump
