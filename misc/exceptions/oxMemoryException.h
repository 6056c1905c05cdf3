// misc::oxMemoryException reports an allocation that failed, with the number
// of bytes that were asked for: "Allocation of 1024 bytes failed.". Its code
// is 0 and its history empty.
//
// Ownership: a value, like every misc::oxException: it owns its message and
// its numbers, and Clone() hands out a heap copy owned by an oxSharedPtr.
//
// Thread safety: not changed after construction; any thread may read, copy,
// throw or clone one.

#ifndef MISC_EXCEPTIONS_OXMEMORYEXCEPTION_H_
#define MISC_EXCEPTIONS_OXMEMORYEXCEPTION_H_

#include <cstdint>

#include "misc/exceptions/oxException.h"

namespace misc {

class oxMemoryException : public oxException {
 public:
  // THROWS std::bad_alloc if the message cannot be built.
  explicit oxMemoryException(std::uint64_t size);
  oxMemoryException(const oxMemoryException& other) = default;
  oxMemoryException& operator=(const oxMemoryException&) = delete;
  ~oxMemoryException() override = default;

  [[noreturn]] void Throw() const override;
  oxSharedPtr<oxException> Clone() const override;

  // The number of bytes whose allocation failed.
  std::uint64_t GetSize() const noexcept { return mSize; }

 private:
  [[maybe_unused]] std::int32_t mReserved32 = 0;  // Always 0; kept so copies carry the full layout.
  [[maybe_unused]] std::int64_t mReserved64 = 0;  // Always 0, likewise.
  std::uint64_t mSize;
};

}  // namespace misc

#endif  // MISC_EXCEPTIONS_OXMEMORYEXCEPTION_H_
