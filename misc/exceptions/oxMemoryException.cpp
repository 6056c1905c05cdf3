/*
 * Builds the message from the size before the base class is constructed; throwing and cloning both
 * copy the object under its own type.
 */
#include "misc/exceptions/oxMemoryException.h"

#include "misc/exceptions/conversions.h"

namespace misc {

oxMemoryException::oxMemoryException(std::uint64_t size)
    : oxException(0, L"Allocation of " + ToString(size) + L" bytes failed.", nullptr),
      mSize(size) {}

void oxMemoryException::Throw() const { throw oxMemoryException(*this); }

oxSharedPtr<oxException> oxMemoryException::Clone() const {
  return oxSharedPtr<oxException>(new oxMemoryException(*this));
}

}  // namespace misc
