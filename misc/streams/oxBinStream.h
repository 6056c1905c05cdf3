// The binary stream interfaces. Code that decodes or produces binary data is
// written against these and never against a concrete stream:
//
//   oxBinStream              the common virtual base: direct access to the
//                            stream's bytes, and the virtual destructor
//   misc::oxBinInputStream   a source of bytes
//   misc::oxBinOutputStream  a sink of bytes
//   misc::oxBinIOStream      both (input side first, neither base virtual)
//   misc::oxPresetIOStream   an input/output stream whose position can be set
//
// Both directions inherit oxBinStream virtually, so a combined stream holds
// exactly one: GetBuffer(), GetSize() and the destructor are the same whether
// reached through the input side, the output side or the base. Any stream may
// be deleted through a pointer to any of the five classes, so a
// misc::oxSharedPtr of an interface can own one.
//
// Byte counts are unsigned 64-bit and passed by reference: on entry the number
// asked for, on return the number moved. Running out of data while reading is
// reported through the smaller count, never by an exception; a caller that
// needs the full amount compares the counts. Other failures are reported by
// the concrete stream's exceptions.
//
// Thread safety: the interfaces take no lock. A stream is used by one thread
// at a time.

#ifndef MISC_STREAMS_OXBINSTREAM_H_
#define MISC_STREAMS_OXBINSTREAM_H_

#include <cstdint>

class oxBinStream {
 public:
  oxBinStream() = default;
  // Destroys the most-derived stream, whichever interface it is reached through.
  virtual ~oxBinStream();

  // The first byte of the stream's data; GetSize() bytes are readable from it.
  // A stream that keeps no bytes in memory returns null (this class's answer).
  // The pointer stays valid as the concrete stream documents.
  virtual std::uint8_t* GetBuffer() const { return nullptr; }

  // The number of bytes of data; 0 for a stream that keeps none in memory.
  virtual std::uint64_t GetSize() const { return 0; }

 protected:
  oxBinStream(const oxBinStream&) = default;
  oxBinStream& operator=(const oxBinStream&) = default;
};

namespace misc {

class oxBinInputStream : public virtual oxBinStream {
 public:
  // Copies up to `count` bytes from the current position into `buffer`, moves
  // the position past them and sets `count` to the number copied: fewer than
  // asked (down to 0) near the end of the data, which is no error.
  // REQUIRES: `buffer` has room for `count` bytes.
  virtual void Read(void* buffer, std::uint64_t& count) = 0;

  // The same with a signed count: its bits are handed to the unsigned form
  // unchanged, and the count copied is stored back.
  virtual void Read(void* buffer, std::int64_t& count);
};

class oxBinOutputStream : public virtual oxBinStream {
 public:
  // Writes `count` bytes from `buffer` at the current position and moves the
  // position past them. A stream that cannot take them throws; what a failed
  // write leaves behind is the concrete stream's to document.
  virtual void Write(const void* buffer, std::uint64_t& count) = 0;

  // Does nothing; a stream that buffers may pass its bytes on here.
  virtual void Flush();
};

class oxBinIOStream : public oxBinInputStream, public oxBinOutputStream {
 public:
  // Defined in the library, so that the class's vtable and type information
  // are made there and not in every module that derives from it or casts to it.
  ~oxBinIOStream() override;
};

class oxPresetIOStream : public oxBinIOStream {
 public:
  // Sets the position at which the next Read or Write begins, as an offset
  // from the start of the data. A position the stream cannot take is refused
  // with an exception and changes nothing.
  virtual void SetPosition(const std::uint64_t& position) = 0;

  // Defined in the library, as oxBinIOStream's is.
  ~oxPresetIOStream() override;
};

}  // namespace misc

#endif  // MISC_STREAMS_OXBINSTREAM_H_
