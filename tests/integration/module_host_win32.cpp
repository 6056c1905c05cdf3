// The module host on Windows: LoadLibraryW and FreeLibrary, the busy blocks of
// every process heap, and the handles of the process (mutexes among them),
// found in the system's handle table and told apart by their object type.

#include <windows.h>
#include <winternl.h>

#include <map>
#include <string>
#include <vector>

#include "tests/integration/module_host.h"

namespace {

std::wstring Widen(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}  // ASCII names.

std::wstring PathBesideExecutable(const std::string& fileName) {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring directory(path.data(), length);
  directory.erase(directory.find_last_of(L"\\/") + 1);
  return directory + Widen(fileName);
}

// SystemHandleInformation: one entry per open handle of the whole system.
struct HandleEntry {
  USHORT processId;
  USHORT creatorBackTraceIndex;
  UCHAR objectTypeIndex;
  UCHAR flags;
  USHORT handle;
  PVOID object;
  ACCESS_MASK grantedAccess;
};
struct HandleTable {
  ULONG count;
  HandleEntry entries[1];
};
constexpr auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

// The object type of a handle of this process ("Mutant", "Event", ...), or
// empty when the system does not say.
std::wstring TypeOf(HANDLE handle) {
  alignas(PUBLIC_OBJECT_TYPE_INFORMATION) unsigned char buffer[1024];
  ULONG length = 0;
  if (NtQueryObject(handle, ObjectTypeInformation, buffer, sizeof buffer, &length) != 0) return {};
  const auto* type = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer);
  return std::wstring(type->TypeName.Buffer, type->TypeName.Length / sizeof(wchar_t));
}

// The number of handles of this process per object type; false when the
// system's handle table cannot be read.
bool CountHandlesByType(std::map<std::wstring, long>& counts) {
  std::vector<unsigned char> buffer(1 << 16);
  NTSTATUS status;
  ULONG needed = 0;
  while ((status = NtQuerySystemInformation(kSystemHandleInformation, buffer.data(),
                                            static_cast<ULONG>(buffer.size()), &needed)) ==
         kInfoLengthMismatch) {
    buffer.resize(buffer.size() * 2);
  }
  if (status != 0) return false;
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  const auto self = static_cast<USHORT>(GetCurrentProcessId());
  for (ULONG i = 0; i < table->count; ++i) {
    const HandleEntry& entry = table->entries[i];
    if (entry.processId != self) continue;
    ++counts[TypeOf(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(entry.handle)))];
  }
  return true;
}

}  // namespace

namespace misc::test {

ModuleHandle LoadModule(const std::string& fileName, std::string& error) {
  HMODULE module = LoadLibraryW(PathBesideExecutable(fileName).c_str());
  if (module == nullptr) error = "LoadLibraryW failed, error " + std::to_string(GetLastError());
  return reinterpret_cast<ModuleHandle>(module);
}

void* FindFunction(ModuleHandle module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool UnloadModule(ModuleHandle module) {
  return FreeLibrary(static_cast<HMODULE>(module)) != FALSE;
}

bool IsModuleMapped(const std::string& fileName) {
  return GetModuleHandleW(PathBesideExecutable(fileName).c_str()) != nullptr;
}

long CountOpenMutexes() {
  std::map<std::wstring, long> counts;
  return CountHandlesByType(counts) ? counts[L"Mutant"] : -1;
}

long CountOpenHandles() {
  std::map<std::wstring, long> counts;
  if (!CountHandlesByType(counts)) return -1;
  long total = 0;
  for (const auto& type : counts) total += type.second;
  return total;
}

std::string DescribeOpenHandles() {
  std::map<std::wstring, long> counts;
  if (!CountHandlesByType(counts)) return "unknown";
  std::string text;
  for (const auto& type : counts) {
    if (!text.empty()) text += ", ";
    text += std::string(type.first.begin(), type.first.end()) + ": " + std::to_string(type.second);
  }
  return text;
}

const char* HeapMeasurementRequirement() { return "HeapWalk must work on every process heap"; }

// No: the GCC runtime linked statically into a DLL keeps a few hundred bytes
// for every thread that threw an exception in the DLL and does not give them
// back at FreeLibrary, even after __gnu_cxx::__freeres(). A DLL of a few lines
// that throws and catches an int, called from 8 threads a cycle, loses about
// 2.4 KB a cycle under Wine; 4 threads lose half as much. That is the
// runtime's, and would hide a leak of the library, so calls are measured
// within one load instead (and the mutex handle is counted exactly).
bool UnloadReturnsEveryByte() { return false; }

long long HeapBytesInUse() {
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
  heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  long long busy = 0;
  for (HANDLE heap : heaps) {
    if (!HeapLock(heap)) return -1;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0)
        busy += static_cast<long long>(entry.cbData);
    }
    HeapUnlock(heap);
  }
  return busy;
}

}  // namespace misc::test
