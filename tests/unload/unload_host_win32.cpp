// The unload test's host on Windows: LoadLibraryW and FreeLibrary, and the
// module's export table read from its mapped image.

#include <windows.h>

#include "unload_host.h"

namespace misc::test {

namespace {

// Widens each char by itself, which is right for ASCII only; bytes of a multibyte character would
// become separate wide characters.
std::wstring Widen(const char* ascii) {
  std::wstring wide;
  for (; *ascii != '\0'; ++ascii) wide.push_back(static_cast<wchar_t>(*ascii));
  return wide;
}

}  // namespace

ModuleHandle LoadModule(const char* module, std::string& error) {
  HMODULE handle = LoadLibraryW(Widen(module).c_str());
  if (handle == nullptr) error = "LoadLibraryW failed, error " + std::to_string(GetLastError());
  return handle;
}

void* FindFunction(ModuleHandle handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

bool UnloadModule(ModuleHandle handle) {
  return FreeLibrary(static_cast<HMODULE>(handle)) != FALSE;
}

bool IsModuleLoaded(const char* module) {
  // GetModuleHandleW adds no reference, so there is nothing to give back here, unlike after
  // LoadLibraryW.
  return GetModuleHandleW(Widen(module).c_str()) != nullptr;
}

std::vector<ExportedSymbol> ExportedSymbols(const char* module) {
  std::vector<ExportedSymbol> symbols;
  // Mapping the image lets the table's relative addresses be used as offsets from the handle,
  // which is the image's base address. If the module is already loaded, this only adds a
  // reference.
  HMODULE handle = LoadLibraryW(Widen(module).c_str());
  if (handle == nullptr) return symbols;
  const auto* base = reinterpret_cast<const unsigned char*>(handle);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  // A module without exports has an empty directory, and the list stays empty.
  if (directory.Size != 0) {
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // Walks the name table, so a function exported by ordinal alone is not listed.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
      symbols.push_back({reinterpret_cast<const char*>(base + names[i]), false});
  }
  // Only after the loop: the names are read from the mapped image, and the std::string copies
  // outlive it.
  FreeLibrary(handle);
  return symbols;
}

}  // namespace misc::test
