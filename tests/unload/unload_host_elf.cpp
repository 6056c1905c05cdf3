// The unload test's host on ELF platforms: dlopen and dlclose, and the
// module's dynamic symbol table read from its file.

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "unload_host.h"

namespace misc::test {

ModuleHandle LoadModule(const char* module, std::string& error) {
  // RTLD_NOW resolves the module's undefined symbols here, so a missing one fails the load instead
  // of a later call. RTLD_LOCAL keeps its symbols from resolving references in libraries loaded
  // after it.
  void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) error = dlerror();
  return handle;
}

void* FindFunction(ModuleHandle handle, const char* name) { return dlsym(handle, name); }

bool UnloadModule(ModuleHandle handle) { return dlclose(handle) == 0; }

bool IsModuleLoaded(const char* module) {
  // RTLD_NOLOAD yields a handle only if the library is already mapped, but that handle counts as a
  // reference. Without the dlclose below, asking would itself keep the module loaded.
  void* handle = dlopen(module, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// A 64-bit little-endian ELF file, as the build makes on the platforms it
// tests.
std::vector<ExportedSymbol> ExportedSymbols(const char* module) {
  std::ifstream file(module, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that did
  // not open gives no bytes, and the size check below returns the empty list.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  std::vector<ExportedSymbol> symbols;
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header) return symbols;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return symbols;
  // Copies the header out because its offset in the byte buffer need not be aligned for the
  // struct. With 64-byte headers, index 2 is read at e_shoff + 128.
  const auto section = [&](std::size_t index) {
    Elf64_Shdr s;
    std::memcpy(&s, bytes.data() + header.e_shoff + index * sizeof s, sizeof s);
    return s;
  };
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr table = section(i);
    if (table.sh_type != SHT_DYNSYM) continue;
    // A symbol table's sh_link is the index of the string section that its st_name offsets point
    // into.
    const Elf64_Shdr names = section(table.sh_link);
    // Starts at 1: entry 0 is the reserved null symbol.
    for (std::size_t k = 1; k < table.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + table.sh_offset + k * sizeof symbol, sizeof symbol);
      // Undefined entries are imports, not exports.
      if (symbol.st_shndx == SHN_UNDEF) continue;
      symbols.push_back({bytes.data() + names.sh_offset + symbol.st_name,
                         ELF64_ST_BIND(symbol.st_info) == STB_GNU_UNIQUE});
    }
  }
  return symbols;
}

}  // namespace misc::test
