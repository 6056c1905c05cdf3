// The terminate handler recipe of docs/dll.md, in the module it was written
// for (terminate_module.cpp around the block as written). Each test runs a
// program to its end: the program installs a handler of its own, which
// names what it received and exits with kHostHandlerExit, then loads the
// module and lets an exception go uncaught. The exit status and the message
// tell which handlers ran.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "unload_host.h"

namespace {

constexpr int kHostHandlerExit = 7;
// Whether the program and the module share one C++ runtime, and with it one
// terminate handler (set by the build: true for a shared object on Linux,
// false for a DLL with the runtime linked in).
constexpr bool kSharedRuntime = MISC_TERMINATE_SHARED_RUNTIME;
// The exit status of MinGW's abort(), which the runtime's default handler calls.
constexpr int kAbortExit = 3;

[[noreturn]] void HostHandler() {
  std::string what = "no exception";
  if (const std::exception_ptr uncaught = std::current_exception()) {
    try {
      std::rethrow_exception(uncaught);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "not a standard exception";
    }
  }
  std::fprintf(stderr, "host handler: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(kHostHandlerExit);
}

void* LoadTerminateModule() {
  std::string error;
  void* handle = misc::test::LoadModule(MISC_TERMINATE_MODULE, error);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load the module: %s\n", error.c_str());
    std::_Exit(1);
  }
  return handle;
}

[[noreturn]] void Raise(const char* what) { throw std::runtime_error(what); }

[[noreturn]] void ThrowUncaught(const char* what) {
  // Through a noexcept function, so that no handler of the test can catch it.
  [what]() noexcept { Raise(what); }();
  std::abort();
}

// The module puts the previous handler back when it unloads: a handler left
// pointing into the unloaded module would crash the program instead.
TEST(TerminateRecipeDeathTest, TheProgramsHandlerRunsAfterTheModuleUnloads) {
  EXPECT_EXIT(
      {
        std::set_terminate(HostHandler);
        void* module = LoadTerminateModule();
        if (!misc::test::UnloadModule(module)) std::_Exit(1);
        if (misc::test::IsModuleLoaded(MISC_TERMINATE_MODULE)) std::_Exit(2);
        ThrowUncaught("after the unload");
      },
      testing::ExitedWithCode(kHostHandlerExit), "host handler: after the unload");
}

// While the module is loaded, what is not the library's reaches the handler
// the module replaced (on a shared runtime the module's handler sees it
// first; on a runtime of its own it never sees it).
TEST(TerminateRecipeDeathTest, OtherExceptionsReachTheProgramsHandlerWhileLoaded) {
  EXPECT_EXIT(
      {
        std::set_terminate(HostHandler);
        LoadTerminateModule();
        ThrowUncaught("while loaded");
      },
      testing::ExitedWithCode(kHostHandlerExit), "host handler: while loaded");
}

// A library exception that ends inside the module is printed with its report
// by the module's handler, which then passes it on: to the program's handler
// on a shared runtime, to the module's runtime's default handler (which
// aborts) on a runtime of its own.
TEST(TerminateRecipeDeathTest, LibraryErrorsEndingInTheModuleShowTheirReport) {
  EXPECT_EXIT(
      {
        std::set_terminate(HostHandler);
        void* module = LoadTerminateModule();
        auto* terminate = reinterpret_cast<void (*)()>(
            misc::test::FindFunction(module, "misc_terminate_in_module"));
        if (terminate == nullptr) std::_Exit(1);
        terminate();
      },
      testing::ExitedWithCode(kSharedRuntime ? kHostHandlerExit : kAbortExit),
      kSharedRuntime ? "uncaught code 2578: String too big. It can not be stored\n"
                       "host handler: not a standard exception"
                     : "uncaught code 2578: String too big. It can not be stored");
}

}  // namespace
