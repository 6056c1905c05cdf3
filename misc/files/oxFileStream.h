// Binary streams over a file, for code written against the library's stream
// interfaces:
//
//   misc::oxFileInputStream   reads a file (or standard input) front to back,
//                             or from a position set
//   misc::oxFileOutputStream  writes a file (or standard output)
//
// They come with the library as a library of their own, misc::files (CMake
// target misc::files, pkg-config misc-files), which a program links when it
// wants them; the core library misc::misc opens no files.
//
// Names. A narrow name is UTF-8 on every platform; a wide one is UTF-16 on
// Windows (opened with CreateFileW, so any name the file system holds can be
// given; beyond MAX_PATH characters with the \\?\ prefix, as CreateFileW
// wants) and one code point per wchar_t elsewhere (opened by its UTF-8).
// Names are taken as given: relative ones from the current directory.
//
// Buffering. Each stream has a buffer of its own (bufferSize bytes, chosen at
// construction): reads fetch, and writes pass on, a whole buffer at a time,
// and a request of a buffer or more goes to the file directly. A bufferSize
// of 0 sends every call to the system. Positions and sizes are 64-bit, so a
// file may be far beyond 4 GiB.
//
// Failures. Every failure, of the system or of the stream's own (a closed
// stream), is thrown as a misc::oxFileException naming the file, what was
// done and the system's reason; a buffer that cannot be allocated is thrown
// as a misc::oxMemoryException with its size. Running out of data while
// reading is no failure: Read reports it through the smaller count, as
// every input stream does.
//
// Closing. Close() passes on what is still buffered, closes the file and
// THROWS when any byte written through the stream did not reach the file
// (the last write failed, or the system reports a failure when the file is
// closed). Reaching the file means the system took the bytes; nothing here
// waits for them to reach the disk. A destructor cannot throw: it does the same for a stream still
// open but swallows the failure, so a program that must know that its data
// reached the file calls Close() first.
//
// Ownership: a stream owns its file and its buffer, and releases both when it
// is closed or destroyed. The standard streams are not the stream's to close:
// Close() and the destructor pass the buffered bytes on and leave the
// process's handle open. Streams move (the moved-from stream is closed) and
// do not copy.
//
// Thread safety: none; a stream is used by one thread at a time.
//
// Typical usage:
//   misc::oxFileOutputStream out("records.bin");
//   std::uint64_t count = sizeof(record);
//   out.Write(&record, count);
//   out.Close();  // THROWS misc::oxFileException when the data did not reach the file.
//
//   misc::oxFileInputStream in("records.bin");
//   misc::oxCompilerBIBasicTypes reader(&in, false, false, false);

#ifndef MISC_FILES_OXFILESTREAM_H_
#define MISC_FILES_OXFILESTREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "misc/files/oxFileException.h"
#include "misc/streams/oxBinStream.h"
#include "misc/strings/oxString.h"

namespace misc {

class oxFileInputStream : public oxBinInputStream {
 public:
  static constexpr std::size_t kDefaultBufferSize = std::size_t{64} * 1024;

  // Opens the file `name` for reading, at position 0. A folder is refused.
  // THROWS misc::oxFileException ("Cannot open 'NAME' for reading: ...")
  // when it cannot be opened; misc::oxMemoryException when the buffer cannot
  // be allocated (before the file is opened).
  explicit oxFileInputStream(std::string_view name, std::size_t bufferSize = kDefaultBufferSize);
  explicit oxFileInputStream(std::wstring_view name, std::size_t bufferSize = kDefaultBufferSize);

  // A stream over the process's standard input, named "standard input" in
  // messages, read as bytes (no line end translated). Its position starts
  // where the process's standard input stands in its file (0 for a pipe or a
  // terminal). THROWS as the constructors do; misc::oxFileException when
  // the process has no standard input.
  static oxFileInputStream StandardInput(std::size_t bufferSize = kDefaultBufferSize);

  // Takes over the file, the buffer and the position of `other`, which is
  // left closed. Assigning to a stream first closes its own file, as the
  // destructor does; assigning a stream to itself changes nothing.
  oxFileInputStream(oxFileInputStream&& other) noexcept;
  oxFileInputStream& operator=(oxFileInputStream&& other) noexcept;
  oxFileInputStream(const oxFileInputStream&) = delete;
  oxFileInputStream& operator=(const oxFileInputStream&) = delete;

  // Closes the file if it is still open. Never throws.
  ~oxFileInputStream() override;

  using oxBinInputStream::Read;  // The signed form, which forwards here.

  // Copies up to `count` bytes from the position on into `buffer`, moves the
  // position past them and sets `count` to the number copied: fewer than
  // asked (down to 0) only at the end of the data. `count` may lie in
  // `buffer`: it is read before any byte is copied and set after the last.
  // REQUIRES: `buffer` has room for `count` bytes.
  // THROWS misc::oxFileException ("Cannot read 'NAME': ...") when the system
  // cannot read the file or the stream is closed; the bytes copied before
  // the failure are in `buffer`, the position is past them, `count` is left
  // as it was.
  void Read(void* buffer, std::uint64_t& count) override {
    const std::uint64_t asked = count;
    // The usual request is a few bytes that the buffer holds already; only
    // that case is inline. A request of 0 bytes goes out of line too, so that
    // no null pointer reaches memcpy.
    if (asked != 0 && asked <= mEnd - mNext) {
      std::memcpy(buffer, mBuffer.get() + mNext, static_cast<std::size_t>(asked));
      mNext += static_cast<std::size_t>(asked);
      count = asked;
      return;
    }
    Fetch(buffer, count);
  }

  // The offset of the next byte Read copies.
  std::uint64_t GetPosition() const noexcept { return mFilePosition - (mEnd - mNext); }

  // Makes the next Read begin `position` bytes from the start of the file;
  // past the end is allowed (Read then reports 0 bytes). What is buffered is
  // dropped. THROWS misc::oxFileException ("Cannot set the position of 'NAME'
  // to N: ...") when the system refuses (a pipe) or the stream is closed; the
  // position is then as it was.
  void SetPosition(std::uint64_t position);

  // The file's size now, when it is a regular file; nothing for a pipe, a
  // terminal or a device. THROWS misc::oxFileException ("Cannot read the
  // size of 'NAME': ...") when the system cannot tell or the stream is closed.
  std::optional<std::uint64_t> GetFileSize() const;

  // The name given to the constructor, in messages' form (wide).
  const oxString& GetName() const noexcept { return mName; }
  bool IsOpen() const noexcept { return mOpen; }

  // Closes the file; the stream then refuses every operation but Close,
  // which does nothing more. THROWS misc::oxFileException ("Cannot close
  // 'NAME': ...") when the system reports a failure; the file is closed all
  // the same.
  void Close();

 private:
  oxFileInputStream(oxString name, std::size_t bufferSize);
  void Open(const char* name, std::size_t length);
  void Open(const wchar_t* name, std::size_t length);
  // Read's way when the buffer does not hold the bytes asked for.
  void Fetch(void* buffer, std::uint64_t& count);
  // Leaves the stream closed and returns the system's error of closing its
  // file (0 when it closed nothing or the close went well).
  int Release() noexcept;

  oxString mName;
  std::intptr_t mFile = -1;                 // The system's handle; opaque here.
  bool mOpen = false;                       // mFile is open and the stream's to use.
  bool mOwnsFile = false;                   // Close() closes mFile (not a standard stream).
  std::unique_ptr<std::uint8_t[]> mBuffer;  // mCapacity bytes.
  std::size_t mCapacity = 0;
  // [mNext, mEnd) of the buffer are fetched and not yet read; both 0 when the
  // stream is closed, so that Read's inline test sends it out of line.
  std::size_t mNext = 0;
  std::size_t mEnd = 0;
  std::uint64_t mFilePosition = 0;  // The file's offset: just past the buffered bytes.
};

class oxFileOutputStream : public oxBinOutputStream {
 public:
  static constexpr std::size_t kDefaultBufferSize = std::size_t{64} * 1024;

  enum class Mode {
    kReplace,  // The file is created, or emptied if it exists.
    kAppend,   // The file is created, or kept; writing begins at its end.
  };

  // Opens the file `name` for writing. The stream is the file's one writer:
  // bytes written by others meanwhile may be overwritten.
  // THROWS misc::oxFileException ("Cannot open 'NAME' for writing: ...")
  // when it cannot be opened (a folder, a read-only file, a missing folder
  // on the way); misc::oxMemoryException when the buffer cannot be allocated
  // (before the file is opened or created).
  explicit oxFileOutputStream(std::string_view name, Mode mode = Mode::kReplace,
                              std::size_t bufferSize = kDefaultBufferSize);
  explicit oxFileOutputStream(std::wstring_view name, Mode mode = Mode::kReplace,
                              std::size_t bufferSize = kDefaultBufferSize);

  // A stream over the process's standard output, named "standard output" in
  // messages; its bytes go out as given (no line end translated). Its
  // position starts where the process's standard output stands in its file
  // (0 for a pipe or a terminal). THROWS as the constructors do;
  // misc::oxFileException when the process has no standard output.
  static oxFileOutputStream StandardOutput(std::size_t bufferSize = kDefaultBufferSize);

  // Takes over the file, the buffered bytes and the state of `other`, which
  // is left closed. Assigning to a stream first closes its own file as the
  // destructor does (a failure there goes unreported: Close() it first to
  // know); assigning a stream to itself changes nothing.
  oxFileOutputStream(oxFileOutputStream&& other) noexcept;
  oxFileOutputStream& operator=(oxFileOutputStream&& other) noexcept;
  oxFileOutputStream(const oxFileOutputStream&) = delete;
  oxFileOutputStream& operator=(const oxFileOutputStream&) = delete;

  // For a stream still open: passes on the buffered bytes and closes the
  // file, as Close() does, but a failure is swallowed, since a destructor
  // cannot throw. Call Close() to learn whether the data reached the file.
  ~oxFileOutputStream() override;

  // Takes all `count` bytes at the position and moves the position past
  // them; `count` is left as it was. `count` may lie in `buffer`. The bytes
  // may wait in the buffer: Flush() or Close() passes them on.
  // THROWS misc::oxFileException ("Cannot write 'NAME': ...") when the
  // system cannot write the file (a full disk), when an earlier write failed
  // or when the stream is closed. A failed write leaves the stream failed:
  // the file holds what was written up to GetPosition() (the bytes the
  // system took), the rest is dropped, and every later Write, Flush,
  // SetPosition and Close throws the same failure again, so that no later
  // byte lands behind a gap unnoticed.
  void Write(const void* buffer, std::uint64_t& count) override {
    const std::uint64_t asked = count;
    // Strictly less: a write that fills the buffer passes it on at once. A
    // write of 0 bytes goes out of line, so that no null pointer reaches memcpy.
    if (asked != 0 && asked < mLimit - mUsed) {
      std::memcpy(mBuffer.get() + mUsed, buffer, static_cast<std::size_t>(asked));
      mUsed += static_cast<std::size_t>(asked);
      return;
    }
    Deliver(buffer, count);
  }

  // Passes the buffered bytes on to the system (not to the disk's platter:
  // the system may still hold them). THROWS as Write does.
  void Flush() override;

  // The offset at which the next Write begins.
  std::uint64_t GetPosition() const noexcept { return mFilePosition + mUsed; }

  // Passes the buffered bytes on, then makes the next Write begin `position`
  // bytes from the start of the file. Past the end is allowed: the bytes
  // between read as zeros (a sparse file where the file system has them).
  // THROWS as Flush does; misc::oxFileException ("Cannot set the position of
  // 'NAME' to N: ...") when the system refuses (a pipe), the position then
  // as it was.
  void SetPosition(std::uint64_t position);

  const oxString& GetName() const noexcept { return mName; }
  bool IsOpen() const noexcept { return mOpen; }

  // Passes the buffered bytes on and closes the file (a standard stream is
  // left open for the process); the stream then refuses every operation but
  // Close, which does nothing more. THROWS misc::oxFileException when any
  // byte written through the stream did not reach the file: an earlier
  // failed write, the last one, or the system's failure to close ("Cannot
  // close 'NAME': ..."). The file is closed all the same.
  void Close();

 private:
  oxFileOutputStream(oxString name, std::size_t bufferSize);
  void Open(const char* name, std::size_t length, Mode mode);
  void Open(const wchar_t* name, std::size_t length, Mode mode);
  // Write's way when the bytes do not fit beside those buffered.
  void Deliver(const void* buffer, std::uint64_t& count);
  // Writes [buffer, buffer + count) to the file; on a failure the stream
  // becomes failed and the failure is thrown.
  void Send(const void* buffer, std::size_t count);
  // Writes what is buffered, unless a write failed; on a failure the stream
  // becomes failed and the failure is thrown.
  void Drain();
  // The refusal of a closed or failed stream.
  [[noreturn]] void ThrowRefusal() const;
  // Passes the buffered bytes on (a failure unreported), leaves the stream
  // closed and returns the system's error of closing its file.
  int Release() noexcept;

  oxString mName;
  std::intptr_t mFile = -1;  // The system's handle; opaque here.
  bool mOpen = false;        // Not yet closed (a failed stream is still open).
  bool mOwnsFile = false;    // Close() closes mFile (not a standard stream).
  int mFailure = 0;          // The system's error of the first failed write; 0 if none.
  std::unique_ptr<std::uint8_t[]> mBuffer;  // mCapacity bytes, the first mUsed to be written.
  std::size_t mCapacity = 0;
  std::size_t mUsed = 0;
  // mCapacity while the stream takes bytes; 0 once it is closed or failed, so
  // that Write's inline test sends every call out of line, where it is refused.
  std::size_t mLimit = 0;
  std::uint64_t mFilePosition = 0;  // The file's offset: where the buffered bytes go.
};

}  // namespace misc

#endif  // MISC_FILES_OXFILESTREAM_H_
