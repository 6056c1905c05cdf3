#include "tools/misc-dump/output.h"

#include <cstring>
#include <utility>

#include "misc/exceptions/oxException.h"
#include "misc/files/oxFileException.h"

namespace misc::dump {
namespace {

// The reason of a stream's failure: the system's words for a file stream,
// the whole message for another stream.
[[noreturn]] void Rethrow(const oxException& error) {
  if (const auto* file = dynamic_cast<const oxFileException*>(&error)) {
    throw OutputError{file->GetReason().ToUtf8()};
  }
  throw OutputError{error.GetErrorMessage().ToUtf8()};
}

}  // namespace

void StreamSink::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (mCrLf) {
    mLines.clear();
    for (const char c : bytes) {
      if (c == '\n') mLines += '\r';
      mLines += c;
    }
    bytes = mLines;
  }
  try {
    std::uint64_t count = bytes.size();
    mStream.Write(bytes.data(), count);
  } catch (const oxException& e) {
    Rethrow(e);
  }
}

void StreamSink::Flush() {
  try {
    mStream.Flush();
  } catch (const oxException& e) {
    Rethrow(e);
  }
}

void FailedSink::Write(std::string_view /*bytes*/) { throw OutputError{mReason}; }

void FailedSink::Flush() {}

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
