// The C interface of the test module: a shared library (a DLL on Windows, a
// shared object elsewhere) that links misc statically and uses it from inside,
// as the library's users do. The test program loads it at run time and finds
// these functions by name; it does not link misc itself.
//
// Every function may be called from any thread while the module is loaded.

#ifndef MISC_TESTS_INTEGRATION_MISC_MODULE_H_
#define MISC_TESTS_INTEGRATION_MISC_MODULE_H_

#include <cstdint>

extern "C" {

// Runs `rounds` rounds of work on the calling thread. Each round takes the
// process lock (twice, recursively) and adds one to the module's counter with
// a deliberately non-atomic read, yield and write, so that only the lock keeps
// concurrent rounds from losing updates; throws library exceptions inside the
// module and checks in the module's own handlers that they arrive intact; and
// sends bytes through a memory stream and reads a stored record back with the
// basic-types reader.
// Returns 1 when every check held. Otherwise returns 0 and writes the first
// failed check, zero-terminated, into `failure` (at most `capacity` bytes).
int misc_module_work(int rounds, char* failure, int capacity);

// The number of rounds completed since the module was loaded. The counter is
// a static of the module, so it starts at 0 again after a real unload.
std::int64_t misc_module_rounds();

}  // extern "C"

namespace misc_module {

using WorkFunction = int (*)(int, char*, int);
using RoundsFunction = std::int64_t (*)();
inline constexpr char kWork[] = "misc_module_work";
inline constexpr char kRounds[] = "misc_module_rounds";

}  // namespace misc_module

#endif  // MISC_TESTS_INTEGRATION_MISC_MODULE_H_
