// misc-dump: decodes a binary file of stored basic values with the library's
// reader and prints its records. See misc-dump --help, or dump.h.

#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "tools/misc-dump/dump.h"
#include "tools/misc-dump/platform/terminal.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool showProgress =
      misc::dump::platform::IsTerminal(stderr) && !misc::dump::platform::IsTerminal(stdout);
  try {
    return misc::dump::RunDump(args, std::cout, std::cerr, showProgress);
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "misc-dump: out of memory\n";
    return misc::dump::kExitBadData;
  }
}
