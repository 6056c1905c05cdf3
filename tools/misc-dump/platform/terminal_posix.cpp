/*
 * Asks isatty about the descriptor under the stream.
 */
#include <unistd.h>

#include "tools/misc-dump/platform/terminal.h"

namespace misc::dump::platform {

bool IsTerminal(std::FILE* stream) noexcept { return isatty(fileno(stream)) != 0; }

}  // namespace misc::dump::platform
