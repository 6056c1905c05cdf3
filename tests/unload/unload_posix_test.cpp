// A shared object that links the static library (unload_module.cpp) must
// behave like any other shared object: dlclose unloads it, and its dynamic
// symbol table holds only its own functions. A symbol of misc left exported
// can bind to another module's copy of the library; a symbol with GNU unique
// binding makes the dynamic loader keep the object mapped for good.

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "misc/exceptions/oxmiscException.h"

namespace {

constexpr const char* kModule = MISC_UNLOAD_MODULE_PATH;

struct DynamicSymbol {
  std::string name;  // demangled where it is a C++ name
  unsigned char binding;
};

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
  return status == 0 ? std::string(plain.get()) : std::string(name);
}

// The symbols that the file's dynamic symbol table defines (a 64-bit
// little-endian ELF file, as the build makes on the platforms it tests).
std::vector<DynamicSymbol> DefinedDynamicSymbols(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  std::vector<DynamicSymbol> symbols;
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header) return symbols;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return symbols;
  const auto section = [&](std::size_t index) {
    Elf64_Shdr s;
    std::memcpy(&s, bytes.data() + header.e_shoff + index * sizeof s, sizeof s);
    return s;
  };
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr table = section(i);
    if (table.sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr names = section(table.sh_link);
    for (std::size_t k = 1; k < table.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + table.sh_offset + k * sizeof symbol, sizeof symbol);
      if (symbol.st_shndx == SHN_UNDEF) continue;
      symbols.push_back({Demangle(bytes.data() + names.sh_offset + symbol.st_name),
                         static_cast<unsigned char>(ELF64_ST_BIND(symbol.st_info))});
    }
  }
  return symbols;
}

bool IsLoaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

TEST(ModuleUnload, EachLoadStartsAfresh) {
  ASSERT_FALSE(IsLoaded(kModule));
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE("load " + std::to_string(cycle));
    void* handle = dlopen(kModule, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto* round = reinterpret_cast<int (*)()>(dlsym(handle, "misc_unload_round"));
    ASSERT_NE(round, nullptr) << dlerror();
    EXPECT_EQ(round(), 1);  // A counter kept from an earlier load says 2, 3, ...
    EXPECT_EQ(round(), 2);
    ASSERT_EQ(dlclose(handle), 0) << dlerror();
    EXPECT_FALSE(IsLoaded(kModule)) << "the module stayed mapped after dlclose";
  }
}

// The module's copy of the library and the host's are separate, with their
// own type information; a library exception still reaches the host's handler
// for its class and its base.
TEST(ModuleUnload, LibraryExceptionsCrossTheBoundary) {
  void* handle = dlopen(kModule, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto* raise = reinterpret_cast<void (*)()>(dlsym(handle, "misc_unload_throw"));
  ASSERT_NE(raise, nullptr) << dlerror();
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
  ASSERT_EQ(dlclose(handle), 0) << dlerror();
}

TEST(ModuleUnload, DynamicTableHoldsOnlyTheModulesOwnSymbols) {
  const std::vector<DynamicSymbol> symbols = DefinedDynamicSymbols(kModule);
  bool ownFunctionSeen = false;
  for (const DynamicSymbol& symbol : symbols) {
    SCOPED_TRACE(symbol.name);
    if (symbol.name == "misc_unload_round") ownFunctionSeen = true;
    EXPECT_NE(symbol.binding, STB_GNU_UNIQUE) << "unique binding keeps the module loaded";
    const bool ofMisc = symbol.name.find("misc::") != std::string::npos ||
                        symbol.name.find("oxmiscException") != std::string::npos ||
                        symbol.name.find("oxBinStream") != std::string::npos;
    EXPECT_FALSE(ofMisc) << "a symbol of the library is exported";
  }
  EXPECT_TRUE(ownFunctionSeen) << "the table was not read: the module's own function is missing";
}

}  // namespace
