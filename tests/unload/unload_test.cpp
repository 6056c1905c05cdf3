// A shared library that links the static library (unload_module.cpp) must
// behave like any other: unloading it really unloads it, and it exports only
// what it was asked to. A symbol of misc left exported can bind to another
// module's copy of the library; on ELF platforms a symbol with GNU unique
// binding makes the dynamic loader keep the object mapped for good.

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "misc/exceptions/oxmiscException.h"
#include "unload_host.h"

namespace {

using misc_unload::ExportedSymbol;

constexpr const char* kModule = MISC_UNLOAD_MODULE;

std::string Demangle(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
  return status == 0 ? std::string(plain.get()) : name;
}

TEST(ModuleUnload, EachLoadStartsAfresh) {
  ASSERT_FALSE(misc_unload::IsModuleLoaded(kModule));
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE("load " + std::to_string(cycle));
    std::string error;
    void* handle = misc_unload::LoadModule(kModule, error);
    ASSERT_NE(handle, nullptr) << error;
    auto* round =
        reinterpret_cast<int (*)()>(misc_unload::FindFunction(handle, "misc_unload_round"));
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round(), 1);  // A counter kept from an earlier load says 2, 3, ...
    EXPECT_EQ(round(), 2);
    ASSERT_TRUE(misc_unload::UnloadModule(handle));
    EXPECT_FALSE(misc_unload::IsModuleLoaded(kModule))
        << "the module stayed mapped after unloading";
  }
}

// The module's copy of the library and the host's are separate, with their
// own type information; a library exception still reaches the host's handler
// for its class and its base.
TEST(ModuleUnload, LibraryExceptionsCrossTheBoundary) {
  std::string error;
  void* handle = misc_unload::LoadModule(kModule, error);
  ASSERT_NE(handle, nullptr) << error;
  auto* raise =
      reinterpret_cast<void (*)()>(misc_unload::FindFunction(handle, "misc_unload_throw"));
  ASSERT_NE(raise, nullptr);
  int caught = 0;
  try {
    raise();
  } catch (const oxmiscException& e) {
    caught = e.GetErrorCode();
  } catch (...) {
    caught = -1;
  }
  EXPECT_EQ(caught, misc::error::kStringTooBig) << "-1: caught, but not as oxmiscException";
  try {
    raise();
  } catch (const misc::oxException& e) {
    EXPECT_EQ(e.GetErrorMessage().GetWideString(), L"String too big. It can not be stored");
  } catch (...) {
    ADD_FAILURE() << "not caught as misc::oxException";
  }
  ASSERT_TRUE(misc_unload::UnloadModule(handle));
}

TEST(ModuleUnload, ExportsOnlyTheModulesOwnFunctions) {
  const std::vector<ExportedSymbol> symbols = misc_unload::ExportedSymbols(kModule);
  bool ownFunctionSeen = false;
  for (const ExportedSymbol& symbol : symbols) {
    const std::string name = Demangle(symbol.name);
    SCOPED_TRACE(name);
    if (name == "misc_unload_round") ownFunctionSeen = true;
    EXPECT_FALSE(symbol.pinsModule) << "this binding keeps the module loaded";
    const bool ofMisc = name.find("misc::") != std::string::npos ||
                        name.find("oxmiscException") != std::string::npos ||
                        name.find("oxBinStream") != std::string::npos;
    EXPECT_FALSE(ofMisc) << "a symbol of the library is exported";
  }
  EXPECT_TRUE(ownFunctionSeen) << "the table was not read: the module's own function is missing";
}

}  // namespace
