/*
 * Implements buffered reading and writing on top of platform calls that return an error number,
 * where 0 means success and anything else is turned into an exception. Small requests are served
 * inline by Read and Write in the header; the rest arrive in Fetch and Deliver, which refill or
 * empty the buffer and move large blocks directly. The file offset lies just past the buffered
 * bytes when reading and just before them when writing, and the reported positions are derived
 * from that. Close, the destructors and move assignment all end in Release, which never throws and
 * leaves the stream closed.
 */
#include "misc/files/oxFileStream.h"

#include <new>
#include <string>
#include <utility>

#include "misc/exceptions/conversions.h"
#include "misc/exceptions/oxMemoryException.h"
#include "misc/internal/platform/file.h"

namespace misc {
namespace {

using platform::FileAccess;
using platform::FileHandle;
using platform::kNoFile;

// A count of bytes of the streams' interfaces goes to the system as a size_t
// in one piece.
static_assert(sizeof(std::size_t) >= sizeof(std::uint64_t),
              "the file streams are built for 64-bit targets");

const wchar_t kClosed[] = L"the stream is closed";

// A size of 0 yields a null buffer. The streams never copy through it, because any request is then
// at least as large as the capacity and goes directly to the file.
std::unique_ptr<std::uint8_t[]> MakeBuffer(std::size_t size) {
  if (size == 0) return nullptr;
  try {
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
  } catch (const std::bad_alloc&) {
    // Translates the allocation failure so that the caller learns the size that was refused.
    throw oxMemoryException(size);
  }
}

// The failure `error` of the system, in its own words.
[[noreturn]] void Fail(const wchar_t* action, const oxString& name, const oxString& detail,
                       int error) {
  throw oxFileException(action, name, detail, error, oxString(platform::FileErrorText(error)));
}

// Passes 0 as the system error, which is how a caller tells the stream's own refusal from a
// failure of the system.
[[noreturn]] void FailClosed(const wchar_t* action, const oxString& name, const oxString& detail) {
  throw oxFileException(action, name, detail, 0, kClosed);
}

// Opens by the caller's original characters and length; shown serves only the message. FileOpen
// fills in the starting offset through position, so callers hand over mFilePosition itself.
template <typename Char>
FileHandle OpenOrFail(const Char* name, std::size_t length, FileAccess access,
                      const oxString& shown, std::uint64_t& position) {
  FileHandle file = kNoFile;
  const int error = platform::FileOpen(name, length, access, file, position);
  if (error != 0) {
    Fail(L"Cannot open", shown, access == FileAccess::kRead ? L" for reading" : L" for writing",
         error);
  }
  return file;
}

FileAccess AccessFor(oxFileOutputStream::Mode mode) {
  return mode == oxFileOutputStream::Mode::kAppend ? FileAccess::kAppend : FileAccess::kReplace;
}

}  // namespace

// ---- oxFileInputStream --------------------------------------------------------

oxFileInputStream::oxFileInputStream(oxString name, std::size_t bufferSize)
    : mName(std::move(name)), mBuffer(MakeBuffer(bufferSize)), mCapacity(bufferSize) {}

// The delegated constructor allocates the buffer before the file is touched. Once it has finished,
// the object counts as constructed, so a throw from Open runs the destructor, which finds mOpen
// false and closes nothing.
oxFileInputStream::oxFileInputStream(std::string_view name, std::size_t bufferSize)
    : oxFileInputStream(oxString::FromUtf8(name), bufferSize) {
  Open(name.data(), name.size());
}

oxFileInputStream::oxFileInputStream(std::wstring_view name, std::size_t bufferSize)
    : oxFileInputStream(oxString(name), bufferSize) {
  Open(name.data(), name.size());
}

void oxFileInputStream::Open(const char* name, std::size_t length) {
  mFile = OpenOrFail(name, length, FileAccess::kRead, mName, mFilePosition);
  // Reached only when opening succeeded; after a throw both flags are still false.
  mOpen = mOwnsFile = true;
}

void oxFileInputStream::Open(const wchar_t* name, std::size_t length) {
  mFile = OpenOrFail(name, length, FileAccess::kRead, mName, mFilePosition);
  mOpen = mOwnsFile = true;
}

oxFileInputStream oxFileInputStream::StandardInput(std::size_t bufferSize) {
  oxFileInputStream stream(oxString(L"standard input"), bufferSize);
  const int error = platform::StandardInputFile(stream.mFile, stream.mFilePosition);
  if (error != 0) Fail(L"Cannot open", stream.mName, L" for reading", error);
  // mOwnsFile stays false, so Release will not close the process's own handle.
  stream.mOpen = true;
  return stream;
}

// Each exchanged member leaves other in the closed state. With its mNext and mEnd both 0, a later
// Read on it misses the inline path and is refused in Fetch.
oxFileInputStream::oxFileInputStream(oxFileInputStream&& other) noexcept
    : oxBinStream(),
      oxBinInputStream(),
      mName(std::move(other.mName)),
      mFile(std::exchange(other.mFile, kNoFile)),
      mOpen(std::exchange(other.mOpen, false)),
      mOwnsFile(std::exchange(other.mOwnsFile, false)),
      mBuffer(std::move(other.mBuffer)),
      mCapacity(std::exchange(other.mCapacity, 0)),
      mNext(std::exchange(other.mNext, 0)),
      mEnd(std::exchange(other.mEnd, 0)),
      mFilePosition(std::exchange(other.mFilePosition, 0)) {}

oxFileInputStream& oxFileInputStream::operator=(oxFileInputStream&& other) noexcept {
  // Without this test, Release would close the very file that is about to be taken over.
  if (this == &other) return *this;
  Release();
  mName = std::move(other.mName);
  mFile = std::exchange(other.mFile, kNoFile);
  mOpen = std::exchange(other.mOpen, false);
  mOwnsFile = std::exchange(other.mOwnsFile, false);
  mBuffer = std::move(other.mBuffer);
  mCapacity = std::exchange(other.mCapacity, 0);
  mNext = std::exchange(other.mNext, 0);
  mEnd = std::exchange(other.mEnd, 0);
  mFilePosition = std::exchange(other.mFilePosition, 0);
  return *this;
}

oxFileInputStream::~oxFileInputStream() { Release(); }

// Alternates between emptying the buffer and reading the file until the request is met or the data
// ends. With a capacity of 8 and 3 bytes buffered, a request for 7 copies 3, refills, then copies
// 4 and leaves mNext at 4. A request for 20 copies 3 and reads the other 17 straight into the
// caller's memory.
void oxFileInputStream::Fetch(void* buffer, std::uint64_t& count) {
  const std::uint64_t asked = count;
  // Requests for 0 bytes also come here, so a closed stream refuses them too.
  if (!mOpen) FailClosed(L"Cannot read", mName, oxString());
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint64_t copied = 0;
  while (copied < asked) {
    if (mNext == mEnd) {
      const std::uint64_t left = asked - copied;
      // A buffer or more goes straight into the caller's memory.
      const bool direct = left >= mCapacity;
      std::uint8_t* to = direct ? out + copied : mBuffer.get();
      std::size_t got = 0;
      const int error =
          platform::FileRead(mFile, to, direct ? static_cast<std::size_t>(left) : mCapacity, got);
      // The buffer is empty at this point, so GetPosition equals mFilePosition and stands just
      // past the bytes already copied.
      if (error != 0) Fail(L"Cannot read", mName, oxString(), error);
      // A short read does not end the loop; only a read of 0 bytes counts as the end.
      if (got == 0) break;  // The end of the data.
      mFilePosition += got;
      if (direct) {
        copied += got;
        continue;
      }
      mNext = 0;
      mEnd = got;
    }
    const std::uint64_t wanted = asked - copied;
    const std::size_t available = mEnd - mNext;
    const std::size_t take = wanted < available ? static_cast<std::size_t>(wanted) : available;
    std::memcpy(out + copied, mBuffer.get() + mNext, take);
    mNext += take;
    copied += take;
  }
  count = copied;
}

void oxFileInputStream::SetPosition(std::uint64_t position) {
  if (!mOpen) FailClosed(L"Cannot set the position of", mName, L" to " + ToString(position));
  // Seeks before dropping the buffer, so that a refused seek leaves the buffered bytes and the
  // position usable.
  const int error = platform::FileSeek(mFile, position);
  if (error != 0) Fail(L"Cannot set the position of", mName, L" to " + ToString(position), error);
  mNext = mEnd = 0;
  mFilePosition = position;
}

std::optional<std::uint64_t> oxFileInputStream::GetFileSize() const {
  if (!mOpen) FailClosed(L"Cannot read the size of", mName, oxString());
  std::uint64_t size = 0;
  bool regular = false;
  const int error = platform::FileStatus(mFile, size, regular);
  if (error != 0) Fail(L"Cannot read the size of", mName, oxString(), error);
  if (!regular) return std::nullopt;
  return size;
}

void oxFileInputStream::Close() {
  // The stream is already closed when the error is thrown, and a second call gets 0 from Release.
  const int error = Release();
  if (error != 0) Fail(L"Cannot close", mName, oxString(), error);
}

// The state is reset even when closing fails. mName is kept so that later refusals can still name
// the file.
int oxFileInputStream::Release() noexcept {
  const int error = mOpen && mOwnsFile ? platform::FileClose(mFile) : 0;
  mFile = kNoFile;
  mOpen = mOwnsFile = false;
  mBuffer.reset();
  mCapacity = mNext = mEnd = 0;
  return error;
}

// ---- oxFileOutputStream -------------------------------------------------------

oxFileOutputStream::oxFileOutputStream(oxString name, std::size_t bufferSize)
    : mName(std::move(name)), mBuffer(MakeBuffer(bufferSize)), mCapacity(bufferSize) {}

// Allocating first matters more here than for reading: a failed allocation must not leave an
// existing file emptied.
oxFileOutputStream::oxFileOutputStream(std::string_view name, Mode mode, std::size_t bufferSize)
    : oxFileOutputStream(oxString::FromUtf8(name), bufferSize) {
  Open(name.data(), name.size(), mode);
}

oxFileOutputStream::oxFileOutputStream(std::wstring_view name, Mode mode, std::size_t bufferSize)
    : oxFileOutputStream(oxString(name), bufferSize) {
  Open(name.data(), name.size(), mode);
}

void oxFileOutputStream::Open(const char* name, std::size_t length, Mode mode) {
  mFile = OpenOrFail(name, length, AccessFor(mode), mName, mFilePosition);
  mOpen = mOwnsFile = true;
  // Until this line mLimit is 0, which keeps the inline path of Write shut.
  mLimit = mCapacity;
}

void oxFileOutputStream::Open(const wchar_t* name, std::size_t length, Mode mode) {
  mFile = OpenOrFail(name, length, AccessFor(mode), mName, mFilePosition);
  mOpen = mOwnsFile = true;
  mLimit = mCapacity;
}

oxFileOutputStream oxFileOutputStream::StandardOutput(std::size_t bufferSize) {
  oxFileOutputStream stream(oxString(L"standard output"), bufferSize);
  const int error = platform::StandardOutputFile(stream.mFile, stream.mFilePosition);
  if (error != 0) Fail(L"Cannot open", stream.mName, L" for writing", error);
  stream.mOpen = true;
  // This path bypasses Open, so the inline path of Write has to be enabled here.
  stream.mLimit = stream.mCapacity;
  return stream;
}

oxFileOutputStream::oxFileOutputStream(oxFileOutputStream&& other) noexcept
    : oxBinStream(),
      oxBinOutputStream(),
      mName(std::move(other.mName)),
      mFile(std::exchange(other.mFile, kNoFile)),
      mOpen(std::exchange(other.mOpen, false)),
      mOwnsFile(std::exchange(other.mOwnsFile, false)),
      mFailure(std::exchange(other.mFailure, 0)),
      mBuffer(std::move(other.mBuffer)),
      mCapacity(std::exchange(other.mCapacity, 0)),
      mUsed(std::exchange(other.mUsed, 0)),
      mLimit(std::exchange(other.mLimit, 0)),
      mFilePosition(std::exchange(other.mFilePosition, 0)) {}

oxFileOutputStream& oxFileOutputStream::operator=(oxFileOutputStream&& other) noexcept {
  if (this == &other) return *this;
  // Writes out this stream's pending bytes and closes its file; any error is dropped because the
  // operator is noexcept.
  static_cast<void>(Release());
  mName = std::move(other.mName);
  mFile = std::exchange(other.mFile, kNoFile);
  mOpen = std::exchange(other.mOpen, false);
  mOwnsFile = std::exchange(other.mOwnsFile, false);
  mFailure = std::exchange(other.mFailure, 0);
  mBuffer = std::move(other.mBuffer);
  mCapacity = std::exchange(other.mCapacity, 0);
  mUsed = std::exchange(other.mUsed, 0);
  mLimit = std::exchange(other.mLimit, 0);
  mFilePosition = std::exchange(other.mFilePosition, 0);
  return *this;
}

oxFileOutputStream::~oxFileOutputStream() { static_cast<void>(Release()); }

// A nonzero request that gets here is at least as large as the free room, so filling the buffer
// never reads past the caller's bytes. With a capacity of 8 and 5 bytes buffered, a write of 6
// uses 3 to fill the buffer, drains 8 and keeps 3. A write of 20 uses 3, drains 8 and sends the
// other 17 directly.
void oxFileOutputStream::Deliver(const void* buffer, std::uint64_t& count) {
  const std::uint64_t asked = count;
  // Tested before the zero-length return, so even an empty write on a closed or failed stream
  // throws.
  if (!mOpen || mFailure != 0) ThrowRefusal();
  if (asked == 0) return;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::uint64_t taken = 0;
  if (mUsed != 0) {
    // The bytes reach past the buffer's room (or fill it): fill it and pass
    // it on whole, so that the file is written a buffer at a time.
    taken = mCapacity - mUsed;
    std::memcpy(mBuffer.get() + mUsed, in, static_cast<std::size_t>(taken));
    mUsed = mCapacity;
    Drain();
  }
  const std::uint64_t rest = asked - taken;
  if (rest >= mCapacity) {
    Send(in + taken, static_cast<std::size_t>(rest));
  } else {
    std::memcpy(mBuffer.get(), in + taken, static_cast<std::size_t>(rest));
    mUsed = static_cast<std::size_t>(rest);
  }
}

void oxFileOutputStream::Send(const void* buffer, std::size_t count) {
  std::size_t written = 0;
  const int error = platform::FileWrite(mFile, buffer, count, written);
  // Counts the bytes the system took even when the call failed, so GetPosition tells how far the
  // file was written.
  mFilePosition += written;
  if (error == 0) return;
  mFailure = error;
  // Both go to 0 together: Write tests the unsigned difference mLimit - mUsed, which would wrap to
  // a huge value if mUsed stayed above the limit.
  mLimit = mUsed = 0;
  Fail(L"Cannot write", mName, oxString(), error);
}

void oxFileOutputStream::Drain() {
  if (mUsed == 0) return;
  const std::size_t pending = mUsed;
  // Cleared before sending, since Send advances mFilePosition and GetPosition would otherwise
  // count the same bytes twice.
  mUsed = 0;
  Send(mBuffer.get(), pending);
}

// Callers have already found the stream closed or failed. Closed is tested first; otherwise the
// stored error of the failed write is raised again.
void oxFileOutputStream::ThrowRefusal() const {
  if (!mOpen) FailClosed(L"Cannot write", mName, oxString());
  Fail(L"Cannot write", mName, oxString(), mFailure);
}

void oxFileOutputStream::Flush() {
  if (!mOpen || mFailure != 0) ThrowRefusal();
  Drain();
}

void oxFileOutputStream::SetPosition(std::uint64_t position) {
  // Buffered bytes belong at the old position and must be written before the seek. Flush also
  // refuses a closed or failed stream.
  Flush();
  const int error = platform::FileSeek(mFile, position);
  if (error != 0) Fail(L"Cannot set the position of", mName, L" to " + ToString(position), error);
  mFilePosition = position;
}

// Does not use Flush, because a throw from there would leave the file open. Both errors are
// collected first and thrown only after Release.
void oxFileOutputStream::Close() {
  if (!mOpen) return;
  // Saved now because Release resets mFailure. A stream that has already failed writes nothing
  // more and reports this error.
  const int failure = mFailure;
  const std::size_t pending = mUsed;
  std::size_t written = 0;
  const int writeError =
      failure != 0 ? failure : platform::FileWrite(mFile, mBuffer.get(), pending, written);
  mFilePosition += written;
  // Keeps Release from writing the same bytes a second time.
  mUsed = 0;
  const int closeError = Release();
  // If both steps failed, the write error is the one reported.
  if (writeError != 0) Fail(L"Cannot write", mName, oxString(), writeError);
  if (closeError != 0) Fail(L"Cannot close", mName, oxString(), closeError);
}

int oxFileOutputStream::Release() noexcept {
  int error = 0;
  // Bytes are still pending here when the stream is destroyed or assigned over without Close. A
  // failed stream is skipped so that nothing lands behind the gap.
  if (mOpen && mFailure == 0 && mUsed != 0) {
    std::size_t written = 0;
    static_cast<void>(platform::FileWrite(mFile, mBuffer.get(), mUsed, written));
  }
  // For a standard stream the bytes above are passed on, but the handle is left open and 0 is
  // returned.
  if (mOpen && mOwnsFile) error = platform::FileClose(mFile);
  mFile = kNoFile;
  mOpen = mOwnsFile = false;
  mFailure = 0;
  mBuffer.reset();
  mCapacity = mUsed = mLimit = 0;
  return error;
}

}  // namespace misc
