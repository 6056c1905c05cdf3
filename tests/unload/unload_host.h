// What the unload test needs from the operating system: loading a shared
// library, finding its functions, unloading it, telling whether it is still
// mapped, and reading the symbols it exports. One implementation per platform
// kind of host, named for what it needs (unload_host_elf.cpp: dlopen and ELF
// files; unload_host_win32.cpp), chosen by the build, so the test itself is
// portable.

#ifndef MISC_TESTS_UNLOAD_UNLOAD_HOST_H_
#define MISC_TESTS_UNLOAD_UNLOAD_HOST_H_

#include <string>
#include <vector>

namespace misc::test {

using ModuleHandle = void*;

// Loads the shared library `module` (a path for dlopen, a file name beside the
// executable for LoadLibraryW). Returns null on failure and then sets `error`.
ModuleHandle LoadModule(const char* module, std::string& error);

// The address of the exported function `name`, or null.
void* FindFunction(ModuleHandle handle, const char* name);

// Drops the reference that LoadModule took; false when the system refuses.
bool UnloadModule(ModuleHandle handle);

// Whether the library is mapped into the process now (without loading it).
bool IsModuleLoaded(const char* module);

struct ExportedSymbol {
  std::string name;  // as the table holds it (mangled for C++ names)
  // Whether the symbol's binding keeps the library mapped after its last
  // unload (GNU unique binding on ELF platforms; nothing does on Windows).
  bool pinsModule;
};

// The symbols that the library defines and exports to other modules (its ELF
// dynamic symbol table, its PE export table). Empty when it cannot be read.
std::vector<ExportedSymbol> ExportedSymbols(const char* module);

}  // namespace misc::test

#endif  // MISC_TESTS_UNLOAD_UNLOAD_HOST_H_
