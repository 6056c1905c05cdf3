// A shared library that links the static library (unload_module.cpp) must
// behave like any other: unloading it really unloads it, and it exports only
// what it was asked to. A symbol of misc left exported can bind to another
// module's copy of the library; on ELF platforms a symbol with GNU unique
// binding makes the dynamic loader keep the object mapped for good. Each test
// runs on the module built unoptimized and optimized.

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "misc/exceptions/oxmiscException.h"
#include "unload_host.h"

namespace {

using misc::test::ExportedSymbol;

class ModuleUnload : public testing::TestWithParam<const char*> {
 protected:
  const char* Module() const { return GetParam(); }
};

std::string Demangle(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
  return status == 0 ? std::string(plain.get()) : name;
}

TEST_P(ModuleUnload, EachLoadStartsAfresh) {
  ASSERT_FALSE(misc::test::IsModuleLoaded(Module()));
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE("load " + std::to_string(cycle));
    std::string error;
    void* handle = misc::test::LoadModule(Module(), error);
    ASSERT_NE(handle, nullptr) << error;
    auto* round =
        reinterpret_cast<int (*)()>(misc::test::FindFunction(handle, "misc_unload_round"));
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round(), 1);  // A counter kept from an earlier load says 2, 3, ...
    EXPECT_EQ(round(), 2);
    ASSERT_TRUE(misc::test::UnloadModule(handle));
    EXPECT_FALSE(misc::test::IsModuleLoaded(Module()))
        << "the module stayed mapped after unloading";
  }
}

// The module's copy of the library and the host's are separate, with their
// own type information; a library exception still reaches the host's handler
// for its class and its base.
TEST_P(ModuleUnload, LibraryExceptionsCrossTheBoundary) {
  std::string error;
  void* handle = misc::test::LoadModule(Module(), error);
  ASSERT_NE(handle, nullptr) << error;
  auto* raise = reinterpret_cast<void (*)()>(misc::test::FindFunction(handle, "misc_unload_throw"));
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
  ASSERT_TRUE(misc::test::UnloadModule(handle));
}

// The module's own classes, derived from every public interface, work
// through the library's classes: casts, throws, clones, the shared pointer's
// operations, the reader and the writer. What they instantiate and what their
// casts need is what the export test below must not find.
TEST_P(ModuleUnload, OwnClassesOfEveryInterfaceWork) {
  std::string error;
  void* handle = misc::test::LoadModule(Module(), error);
  ASSERT_NE(handle, nullptr) << error;
  auto* everyInterface =
      reinterpret_cast<int (*)()>(misc::test::FindFunction(handle, "misc_unload_every_interface"));
  ASSERT_NE(everyInterface, nullptr);
  EXPECT_EQ(everyInterface(), 1);
  ASSERT_TRUE(misc::test::UnloadModule(handle));
  EXPECT_FALSE(misc::test::IsModuleLoaded(Module()));
}

// Whether a demangled name is one of the library's: anything in namespace
// misc (a function, a vtable or type information, or a standard template
// instantiated for one of its types), or one of the two classes that stand
// in the global namespace.
bool IsLibraryName(const std::string& name) {
  if (name.find("misc::") != std::string::npos) return true;
  for (const char* global : {"oxBinStream", "oxmiscException"}) {
    const std::size_t at = name.find(global);
    if (at == std::string::npos) continue;
    const std::size_t end = at + std::string(global).size();
    const bool startsName = at == 0 || !(std::isalnum(static_cast<unsigned char>(name[at - 1])) ||
                                         name[at - 1] == '_' || name[at - 1] == ':');
    const bool endsName =
        end == name.size() ||
        !(std::isalnum(static_cast<unsigned char>(name[end])) || name[end] == '_');
    if (startsName && endsName) return true;
  }
  return false;
}

// Whether a demangled name is the type information of a function type, such
// as "typeinfo for bool (oxBinStream*)". clang's function check of
// UndefinedBehaviorSanitizer (-fsanitize=function, in the sanitizer build)
// emits one for the type of every free function it instruments, exported
// whatever the visibility flags; a build without it makes none. They hold
// nothing loaded (the binding check still sees them).
bool IsFunctionTypeInformation(const std::string& name) {
  for (const std::string prefix : {"typeinfo for ", "typeinfo name for "}) {
    if (name.compare(0, prefix.size(), prefix) == 0) {
      return name.size() > prefix.size() && name.back() == ')';
    }
  }
  return false;
}

TEST(ModuleUnloadNames, TellsTheLibrarysNamesFromOthers) {
  for (const char* name : {"typeinfo for misc::oxBinIOStream", "vtable for oxBinStream",
                           "typeinfo for oxmiscException", "oxmiscException::Throw() const",
                           "std::hash<misc::oxSharedPtr<int> >::operator()"}) {
    EXPECT_TRUE(IsLibraryName(name)) << name;
  }
  for (const char* name : {"misc_unload_round", "typeinfo for (anonymous namespace)::OwnBase",
                           "std::move<std::wstring&>", "myoxBinStream", "oxBinStreams"}) {
    EXPECT_FALSE(IsLibraryName(name)) << name;
  }
  for (const char* name :
       {"typeinfo for bool (oxBinStream*)", "typeinfo name for void (misc::oxSharedBlock&)"}) {
    EXPECT_TRUE(IsFunctionTypeInformation(name)) << name;
  }
  for (const char* name :
       {"typeinfo for misc::oxBinIOStream", "typeinfo for (anonymous namespace)::OwnBase",
        "misc::Get() (int)", "typeinfo for misc::Holder<void (int)>"}) {
    EXPECT_FALSE(IsFunctionTypeInformation(name)) << name;
  }
}

TEST_P(ModuleUnload, ExportsOnlyTheModulesOwnFunctions) {
  const std::vector<ExportedSymbol> symbols = misc::test::ExportedSymbols(Module());
  bool ownFunctionSeen = false;
  for (const ExportedSymbol& symbol : symbols) {
    const std::string name = Demangle(symbol.name);
    SCOPED_TRACE(name);
    if (name == "misc_unload_round") ownFunctionSeen = true;
    EXPECT_FALSE(symbol.pinsModule) << "this binding keeps the module loaded";
    // The module's own exports are C functions, so a name of the library in
    // the table is code the library's headers made and the build let out.
    // A standard template instantiated for standard types only, such as
    // std::move<std::wstring&>, is left out: clang at -O0 exports those from
    // any inline code that uses them, the module's own included, and they
    // hold nothing loaded (the binding check above sees those that would).
    if (IsFunctionTypeInformation(name)) continue;
    EXPECT_FALSE(IsLibraryName(name)) << "a name of the library is exported";
  }
  EXPECT_TRUE(ownFunctionSeen) << "the table was not read: the module's own function is missing";
}

INSTANTIATE_TEST_SUITE_P(Builds, ModuleUnload,
                         testing::Values(MISC_UNLOAD_MODULE_O0, MISC_UNLOAD_MODULE_O2),
                         [](const testing::TestParamInfo<const char*>& build) {
                           return build.index == 0 ? std::string("O0") : std::string("O2");
                         });

}  // namespace
