/*
 * Asks _isatty, which also says yes to character devices other than consoles.
 */
#include <io.h>

#include "tools/misc-dump/platform/terminal.h"

namespace misc::dump::platform {

bool IsTerminal(std::FILE* stream) noexcept { return _isatty(_fileno(stream)) != 0; }

}  // namespace misc::dump::platform
