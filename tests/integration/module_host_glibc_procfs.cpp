// The module host where there are dlopen, glibc and /proc (Linux): dlopen and
// dlclose, glibc's heap statistics, a count of live pthread mutexes and of
// open file descriptors (/proc/self/fd).
//
// The count comes from this executable defining pthread_mutex_init and
// pthread_mutex_destroy itself and forwarding to the C library's. The
// executable exports its symbols (ENABLE_EXPORTS), so a shared object loaded
// later binds its calls to these definitions first: every mutex the module
// creates or destroys passes through here.

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "tests/integration/module_host.h"

namespace {

std::atomic<long> gLiveMutexes{0};

using InitFunction = int (*)(pthread_mutex_t*, const pthread_mutexattr_t*);
using DestroyFunction = int (*)(pthread_mutex_t*);

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::string DirectoryOfExecutable() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string executable(path, static_cast<std::size_t>(length));
  return executable.substr(0, executable.rfind('/'));
}

}  // namespace

extern "C" int pthread_mutex_init(pthread_mutex_t* mutex,
                                  const pthread_mutexattr_t* attributes) noexcept {
  static const InitFunction next = Next<InitFunction>("pthread_mutex_init");
  const int result = next(mutex, attributes);
  if (result == 0) ++gLiveMutexes;
  return result;
}

extern "C" int pthread_mutex_destroy(pthread_mutex_t* mutex) noexcept {
  static const DestroyFunction next = Next<DestroyFunction>("pthread_mutex_destroy");
  const int result = next(mutex);
  if (result == 0) --gLiveMutexes;
  return result;
}

namespace misc::test {

ModuleHandle LoadModule(const std::string& fileName, std::string& error) {
  void* module = dlopen((DirectoryOfExecutable() + "/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) error = dlerror();
  return module;
}

void* FindFunction(ModuleHandle module, const char* name) { return dlsym(module, name); }

bool UnloadModule(ModuleHandle module) { return dlclose(module) == 0; }

bool IsModuleMapped(const std::string& fileName) {
  void* module = dlopen((DirectoryOfExecutable() + "/" + fileName).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) return false;
  dlclose(module);
  return true;
}

long CountOpenMutexes() { return gLiveMutexes.load(); }

// The entries of /proc/self/fd, less the one the listing itself opens.
long CountOpenHandles() {
  DIR* directory = opendir("/proc/self/fd");
  if (directory == nullptr) return -1;
  long count = 0;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(directory);
  return count - 1;
}

std::string DescribeOpenHandles() { return std::to_string(CountOpenHandles()) + " descriptors"; }

// glibc's statistics count the chunks parked in a thread's allocation cache as
// in use, and cover only the main arena; with the cache off and one arena for
// all threads they are exact. Both are start-up settings of glibc.
constexpr char kExactHeapTunables[] = "glibc.malloc.tcache_count=0:glibc.malloc.arena_max=1";

const char* HeapMeasurementRequirement() {
  return "run with GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.arena_max=1 (ctest sets "
         "it)";
}

// Yes: the C++ runtime is a shared library of the process, not part of the
// module, and glibc's loader gives back what it took for the module.
bool UnloadReturnsEveryByte() { return true; }

long long HeapBytesInUse() {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables == nullptr || std::strstr(tunables, kExactHeapTunables) == nullptr) return -1;
  return static_cast<long long>(mallinfo2().uordblks);
}

}  // namespace misc::test
