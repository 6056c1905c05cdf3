/*
 * Emits the single 64-bit instantiation that the header declares extern.
 */
#include "misc/exceptions/oxIdxRangeException.h"

#include <cstdint>

namespace misc {

template class oxIdxRangeException<std::uint64_t>;

}  // namespace misc
