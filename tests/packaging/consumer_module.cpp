// A shared library built on the package, as the library's users build theirs:
// linking the static library into it needs position-independent code, which
// the package must provide without flags from the consumer.

#include "misc/misc.h"

extern "C" int misc_consumer_module_code();

extern "C" int misc_consumer_module_code() {
  try {
    misc::ThrowMiscError(misc::error::kStringToValueFailed);
  } catch (const misc::oxException& e) {
    return e.GetErrorCode();
  }
  return 0;
}
