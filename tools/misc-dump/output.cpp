#include "tools/misc-dump/output.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace misc::dump {
namespace {

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

}  // namespace

void FileSink::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), mFile) != bytes.size()) {
    throw OutputError{Reason(errno)};
  }
}

void FileSink::Flush() {
  errno = 0;
  if (std::fflush(mFile) != 0 || std::ferror(mFile) != 0) throw OutputError{Reason(errno)};
}

// The buffer holds one block and the record that filled it, so it is
// allocated once and never grows in a run (a record longer than a block
// grows it once). It is no std::string, which would fill every character
// that a record's bound reserves before the record is written.
void Output::Grow(std::size_t bound) {
  const std::size_t wanted = mSize + bound;
  const std::size_t capacity = wanted < 2 * kBlockSize ? 2 * kBlockSize : wanted;
  std::unique_ptr<char[]> data(new char[capacity]);
  if (mSize != 0) std::memcpy(data.get(), mData.get(), mSize);
  mData = std::move(data);
  mCapacity = capacity;
}

void Output::Append(std::string_view text) {
  char* to = Reserve(text.size());
  if (!text.empty()) std::memcpy(to, text.data(), text.size());
  Advance(to + text.size());
}

void Output::Drain() {
  if (mSize == 0) return;
  mSink.Write(std::string_view(mData.get(), mSize));
  mSize = 0;
}

void Output::Flush() {
  Drain();
  mSink.Flush();
}

}  // namespace misc::dump
