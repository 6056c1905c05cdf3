// Test helper: the observable state of a memory stream, for tests that check
// that a refused or failed operation changed nothing.

#ifndef MISC_TESTS_SUPPORT_STREAM_SNAPSHOT_H_
#define MISC_TESTS_SUPPORT_STREAM_SNAPSHOT_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "misc/streams/oxMemoryIOStream.h"

namespace misc::test {

// The stream's data bytes as a string.
inline std::string StreamData(const oxMemoryIOStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}

// Block address, data, size, capacity, position and attachment, copied when
// the snapshot is taken (the data copy allocates).
struct StreamSnapshot {
  explicit StreamSnapshot(const oxMemoryIOStream& s)
      : buffer(s.GetBuffer()),
        data(StreamData(s)),
        size(s.GetSize()),
        capacity(s.GetCapacity()),
        position(s.GetPosition()),
        attached(s.IsAttached()) {}
  bool operator==(const StreamSnapshot& o) const {
    return buffer == o.buffer && data == o.data && size == o.size && capacity == o.capacity &&
           position == o.position && attached == o.attached;
  }
  const std::uint8_t* buffer;
  std::string data;
  std::uint64_t size, capacity, position;
  bool attached;
};

inline void PrintTo(const StreamSnapshot& s, std::ostream* os) {
  *os << "{size " << s.size << ", capacity " << s.capacity << ", position " << s.position
      << ", attached " << s.attached << ", data \"" << s.data << "\"}";
}

}  // namespace misc::test

#endif  // MISC_TESTS_SUPPORT_STREAM_SNAPSHOT_H_
