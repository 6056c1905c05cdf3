// The Win32 port's fixture for the contract suite (port_fixture.h), through
// the tables of memory_calls_win32.h and mutex_calls_win32.h.

#include <windows.h>

#include <memory>

#include "misc/internal/platform/port_fixture.h"
#include "misc/internal/platform/win32/memory_calls_win32.h"
#include "misc/internal/platform/win32/mutex_calls_win32.h"

namespace misc::test {
namespace {

using platform::MemoryCalls;
using platform::MutexCalls;

MutexCalls gReal;  // The calls before a failure replaced them.

// Puts the tables back as they were when it goes.
class TablesKept : public SystemFailure {
 public:
  ~TablesKept() override {
    platform::GetMemoryCalls() = mMemory;
    platform::GetMutexCalls() = mMutex;
  }

 private:
  MemoryCalls mMemory = platform::GetMemoryCalls();
  MutexCalls mMutex = platform::GetMutexCalls();
};

class RefusedPages final : public TablesKept {
 public:
  RefusedPages() {
    platform::GetMemoryCalls().virtualAlloc = [](LPVOID, SIZE_T, DWORD, DWORD) -> LPVOID {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    };
  }
};

class RefusedMutexes final : public TablesKept {
 public:
  RefusedMutexes() {
    platform::GetMutexCalls().create = [](LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR) -> HANDLE {
      SetLastError(ERROR_NO_SYSTEM_RESOURCES);
      return nullptr;
    };
  }
};

class FailedWaits final : public TablesKept {
 public:
  FailedWaits() {
    platform::GetMutexCalls().wait = [](HANDLE, DWORD) -> DWORD {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    };
  }
};

// The system takes the mutex and reports WAIT_ABANDONED, as it does for a
// mutex whose owner ended.
class OwnerEnds final : public TablesKept {
 public:
  OwnerEnds() {
    platform::GetMutexCalls().wait = [](HANDLE mutex, DWORD timeout) -> DWORD {
      const DWORD result = gReal.wait(mutex, timeout);
      return result == WAIT_OBJECT_0 ? WAIT_ABANDONED : result;
    };
  }
};

}  // namespace

std::unique_ptr<SystemFailure> RefusePages() { return std::make_unique<RefusedPages>(); }

std::unique_ptr<SystemFailure> RefuseMutexes() { return std::make_unique<RefusedMutexes>(); }

std::unique_ptr<SystemFailure> FailMutexWaits() { return std::make_unique<FailedWaits>(); }

std::unique_ptr<SystemFailure> ReportOwnerEnds() {
  gReal = platform::GetMutexCalls();
  return std::make_unique<OwnerEnds>();
}

}  // namespace misc::test
