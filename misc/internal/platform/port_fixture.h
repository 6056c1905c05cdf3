// The per-port part of the port's contract suite (port_test.cpp): how a port
// makes its system refuse or fail, through its tables of calls. Each port
// implements these in <name>/port_fixture_<name>_test.cpp; the suite itself is
// written once. Test code only, never part of the library.

#ifndef MISC_INTERNAL_PLATFORM_PORT_FIXTURE_H_
#define MISC_INTERNAL_PLATFORM_PORT_FIXTURE_H_

#include <memory>

namespace misc::test {

// A failure of the system, in force while the object lives.
class SystemFailure {
 public:
  SystemFailure() = default;
  SystemFailure(const SystemFailure&) = delete;
  SystemFailure& operator=(const SystemFailure&) = delete;
  virtual ~SystemFailure() = default;
};

// The system refuses every page it is asked to map, commit or grow.
std::unique_ptr<SystemFailure> RefusePages();

// The system refuses to make a mutex.
std::unique_ptr<SystemFailure> RefuseMutexes();

// Every wait for a mutex (lock and try-lock) fails without taking it.
std::unique_ptr<SystemFailure> FailMutexWaits();

// Every wait that takes a mutex (lock and try-lock) reports that its previous
// owner ended holding it. Null where the port cannot see an owner's end.
std::unique_ptr<SystemFailure> ReportOwnerEnds();

}  // namespace misc::test

#endif  // MISC_INTERNAL_PLATFORM_PORT_FIXTURE_H_
