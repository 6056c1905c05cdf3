// The thread library loaded once for the whole process. This module links the
// GCC and C++ runtimes statically but the POSIX-threads library of MinGW-w64
// as its DLL (libwinpthread-1.dll), and pins that DLL while loading, so that
// it stays loaded after FreeLibrary of this module.
//
// Why: linked statically, that library is a fresh copy in every load of the
// module, and each copy makes, at its first thread-local variable (exception
// handling uses one), the two semaphores of its key table's lock, which no
// call of the library frees: every LoadLibraryW/FreeLibrary cycle then leaves
// two handles open. Loaded once, it makes them once per process.

#include <windows.h>

namespace {

struct PinThreadLibrary {
  PinThreadLibrary() {
    HMODULE library = nullptr;
    // The module imports the library, so it is loaded already; should the
    // call fail, the library merely unloads with the module as before.
    static_cast<void>(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"libwinpthread-1.dll", &library));
  }
} gPinThreadLibrary;

}  // namespace
