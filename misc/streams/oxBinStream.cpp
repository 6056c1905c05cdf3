/*
 * Out-of-line destructors and default method bodies for the stream interfaces.
 */
#include "misc/streams/oxBinStream.h"

oxBinStream::~oxBinStream() = default;

namespace misc {

void oxBinInputStream::Read(void* buffer, std::int64_t& count) {
  // A count of -1 thus asks for 2^64 - 1 bytes.
  auto unsignedCount = static_cast<std::uint64_t>(count);  // Bit for bit.
  Read(buffer, unsignedCount);
  count = static_cast<std::int64_t>(unsignedCount);
}

void oxBinOutputStream::Flush() {}

oxBinIOStream::~oxBinIOStream() = default;

oxPresetIOStream::~oxPresetIOStream() = default;

}  // namespace misc
