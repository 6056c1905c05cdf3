// Where misc-dump's records go. The records are formatted into a buffer of
// the tool's own (misc::dump::Output) and handed to a sink in blocks of
// kBlockSize bytes, so that the sink sees few large writes whatever the
// number of records.
//
// Every write is checked, the final flush too: a sink that cannot take its
// bytes (a full disk, a pipe whose reader has gone) ends the run with
// OutputError, which the tool reports with its own exit status.
//
// Thread safety: none; one thread writes the records.

#ifndef MISC_TOOLS_MISC_DUMP_OUTPUT_H_
#define MISC_TOOLS_MISC_DUMP_OUTPUT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "misc/streams/oxBinStream.h"

namespace misc::dump {

// The output could not be written. Like FileError, not a misc::oxException,
// so that no handler for the library's errors takes it for bad data.
struct OutputError {
  std::string reason;  // The system's reason: "No space left on device".
};

// A destination of bytes.
class OutputSink {
 public:
  virtual ~OutputSink() = default;

  // Writes all of `bytes`. THROWS OutputError when not all of them can be
  // written; what was written before stays written.
  virtual void Write(std::string_view bytes) = 0;

  // Passes on whatever the sink itself holds back. THROWS OutputError.
  virtual void Flush() = 0;
};

// A binary output stream of the library, standard output say
// (misc::oxFileOutputStream::StandardOutput). The stream is not owned. With
// `crlf` every line end goes out as CR LF, as text does on Windows.
class StreamSink : public OutputSink {
 public:
  StreamSink(oxBinOutputStream& stream, bool crlf) noexcept : mStream(stream), mCrLf(crlf) {}
  // THROWS OutputError with the stream's reason (the system's, for a file).
  void Write(std::string_view bytes) override;
  void Flush() override;

 private:
  oxBinOutputStream& mStream;
  bool mCrLf;
  std::string mLines;  // With mCrLf: the bytes with CR before each LF.
};

// A sink that could not be made (standard output the process lacks): every
// write throws OutputError with `reason`, and a flush with nothing written
// succeeds, so that a run that prints nothing still ends as it would have.
class FailedSink : public OutputSink {
 public:
  explicit FailedSink(std::string reason) : mReason(std::move(reason)) {}
  void Write(std::string_view bytes) override;
  void Flush() override;

 private:
  std::string mReason;
};

// Text formatted for a sink, passed on in blocks.
class Output {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  explicit Output(OutputSink& sink) : mSink(sink) {}

  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Room for `bound` more characters at the end of the text: write them from
  // the pointer returned, then call Advance with the end of what was written.
  // THROWS std::bad_alloc.
  char* Reserve(std::size_t bound) {
    if (mCapacity - mSize < bound) Grow(bound);
    return mData.get() + mSize;
  }
  // REQUIRES: `end` lies in the room the last Reserve gave.
  void Advance(const char* end) noexcept { mSize = static_cast<std::size_t>(end - mData.get()); }

  // Appends `text`. THROWS std::bad_alloc.
  void Append(std::string_view text);

  // Writes the text once it holds a block or more. THROWS OutputError.
  void Commit() {
    if (mSize >= kBlockSize) Drain();
  }

  // Writes the whole text and flushes the sink. THROWS OutputError.
  void Flush();

 private:
  void Grow(std::size_t bound);
  void Drain();

  OutputSink& mSink;
  std::unique_ptr<char[]> mData;  // mCapacity characters, of which mSize are text.
  std::size_t mSize = 0;
  std::size_t mCapacity = 0;
};

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_OUTPUT_H_
