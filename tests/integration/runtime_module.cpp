// The reference module: built, linked and called as the test module
// (misc_module.cpp) is, with the same C++ runtime, but without misc. What it
// leaves in the process after an unload is the runtime's own share, which no
// code in a module can give back; a module linking misc the same way may
// leave that and nothing more. It exports the functions of misc_module.h.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/integration/misc_module.h"

namespace {

// The runtime services the test module's rounds reach: heap strings and an
// exception thrown and caught inside the module.
bool Round(int i) {
  const std::string text = "round " + std::to_string(i);
  try {
    throw std::runtime_error(text);
  } catch (const std::runtime_error& e) {
    return text == e.what();
  }
}

}  // namespace

extern "C" int misc_module_work(int rounds, char* failure, int capacity) {
  for (int i = 0; i < rounds; ++i) {
    if (!Round(i)) {
      if (failure != nullptr && capacity > 0)
        std::strncpy(failure, "exception lost", static_cast<std::size_t>(capacity) - 1);
      return 0;
    }
  }
  return 1;
}

// The reference keeps no count of its rounds.
extern "C" std::int64_t misc_module_rounds() { return 0; }
