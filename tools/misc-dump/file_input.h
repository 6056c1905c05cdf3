// The inputs that misc-dump decodes from: a binary input stream that also
// tells how far it has read, so that an error can name its byte offset, and
// whether any byte is left, so that repeated records stop cleanly at the end.
//
// misc::dump::FileInput reads a file, or standard input, front to back
// through one fixed buffer of kChunkSize bytes, filled through the library's
// file stream (misc::oxFileInputStream, unbuffered itself): an input of any
// size is read once, and memory does not grow with it.
//
// Thread safety: none; an input is used by one thread at a time.

#ifndef MISC_TOOLS_MISC_DUMP_FILE_INPUT_H_
#define MISC_TOOLS_MISC_DUMP_FILE_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "misc/files/oxFileStream.h"
#include "misc/streams/oxBinStream.h"

namespace misc::dump {

class DumpInput : public oxBinInputStream {
 public:
  using oxBinInputStream::Read;

  // The number of bytes read so far: the offset of the next byte.
  virtual std::uint64_t Offset() const = 0;

  // True when no byte is left to read. May read ahead, never past the data.
  virtual bool AtEnd() = 0;

  // The number of bytes left to read when the input knows its length (a
  // regular file), so that a stored size can be checked against it.
  virtual std::optional<std::uint64_t> BytesLeft() const = 0;
};

// A file that cannot be opened or read. Not a misc::oxException, so that it
// passes every handler for the library's errors and reaches the tool's top
// level, which reports it as a file error rather than as bad data.
struct FileError {
  std::string message;  // "cannot open 'x.bin': No such file or directory".
};

class FileInput final : public DumpInput {
 public:
  static constexpr std::size_t kChunkSize = 64 * 1024;

  // Opens `path` (UTF-8) for reading.
  // THROWS FileError with the system's reason when it cannot be opened.
  explicit FileInput(std::string path);

  // Reads `stream` from its position on, without owning it (standard input,
  // say), or when it is null the process's standard input; `name` stands
  // for it in messages.
  // THROWS FileError with the system's reason when the process has no
  // standard input.
  FileInput(oxFileInputStream* stream, std::string name);
  ~FileInput() override;

  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  using DumpInput::Read;  // The signed form, which forwards here.

  // Copies up to `count` bytes and sets `count` to the number copied, fewer
  // only at the end of the file.
  // THROWS FileError with the system's reason when the file cannot be read.
  void Read(void* buffer, std::uint64_t& count) override;
  std::uint64_t Offset() const override {
    return mChunkOffset + static_cast<std::uint64_t>(mNext - mBegin);
  }
  // THROWS FileError as Read does.
  bool AtEnd() override;

  std::optional<std::uint64_t> BytesLeft() const override {
    if (!mSize) return std::nullopt;
    return *mSize - Offset();
  }

  // Moves on to `offset` bytes from where the input started: by setting the
  // stream's position where it has one (a file), else by reading and
  // dropping the bytes between. Returns false, at the end of the input, when it holds fewer.
  // REQUIRES: `offset` >= Offset(). THROWS FileError as Read does.
  bool SkipTo(std::uint64_t offset);

  // The number of bytes the input held when it was opened, when the system
  // can tell it (a regular file; not a pipe, say).
  std::optional<std::uint64_t> Size() const { return mSize; }

 private:
  // Reads the next chunk; false at the end of the file.
  bool Refill();
  // Read for what the chunk does not hold at once, or more than 8 bytes.
  void ReadAcrossChunks(unsigned char* out, std::uint64_t& count);

  std::string mPath;
  std::optional<oxFileInputStream> mOwned;  // The file opened by name.
  oxFileInputStream* mStream = nullptr;     // mOwned's, or the caller's.
  // kChunkSize bytes from mBegin on, of which [mNext, mEnd) are not yet
  // handed out. Pointers rather than indices, and no count of the bytes
  // handed out beside them (Offset() counts from the chunk's start): a
  // Read per stored value then loads and stores the least (the
  // DumpProcess/text row).
  std::vector<unsigned char> mChunk;
  unsigned char* mBegin = nullptr;
  const unsigned char* mNext = nullptr;
  const unsigned char* mEnd = nullptr;
  std::uint64_t mChunkOffset = 0;      // The offset of *mBegin in the input.
  std::uint64_t mStart = 0;            // The stream's position when the input was made.
  std::uint64_t mFetched = 0;          // Bytes read from the file so far.
  std::optional<std::uint64_t> mSize;  // At least mFetched: kept so as bytes arrive.
};

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_FILE_INPUT_H_
