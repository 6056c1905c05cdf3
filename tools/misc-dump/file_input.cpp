#include "tools/misc-dump/file_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace misc::dump {
namespace {

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

}  // namespace

FileInput::FileInput(std::string path) : mPath(std::move(path)) {
  errno = 0;
  mFile = std::fopen(mPath.c_str(), "rb");
  if (mFile == nullptr) throw FileError{"cannot open '" + mPath + "': " + Reason(errno)};
  std::error_code ec;
  if (std::filesystem::is_regular_file(mPath, ec)) {
    const std::uintmax_t size = std::filesystem::file_size(mPath, ec);
    if (!ec) mSize = size;
  }
  mChunk.resize(kChunkSize);
}

FileInput::~FileInput() {
  if (mFile != nullptr) std::fclose(mFile);
}

bool FileInput::Refill() {
  errno = 0;
  const std::size_t got = std::fread(mChunk.data(), 1, mChunk.size(), mFile);
  if (got == 0 && std::ferror(mFile) != 0) {
    throw FileError{"cannot read '" + mPath + "': " + Reason(errno)};
  }
  mNext = 0;
  mEnd = got;
  return got != 0;
}

void FileInput::Read(void* buffer, std::uint64_t& count) {
  auto* out = static_cast<unsigned char*>(buffer);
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

bool FileInput::AtEnd() { return mNext == mEnd && !Refill(); }

}  // namespace misc::dump
