#include "misc/sync/oxSharedPtr.h"

#include "misc/internal/platform/platform.h"

namespace misc::internal {

void LockSharedBlockSlow(oxSharedBlock& block) noexcept {
  for (;;) {
    platform::YieldThread();
    std::int32_t expected = 0;
    if (block.mLock.compare_exchange_strong(expected, 1, std::memory_order_seq_cst)) return;
  }
}

}  // namespace misc::internal
