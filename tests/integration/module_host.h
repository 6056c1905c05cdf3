// What the module-loading test needs from the operating system: loading and
// unloading a shared library by name, and the counts by which it shows that
// nothing leaks. One implementation per kind of host, named for what it needs
// (module_host_win32.cpp; module_host_glibc_procfs.cpp: dlopen, glibc's heap
// statistics and /proc), chosen by the build, so the test itself is portable.

#ifndef MISC_TESTS_INTEGRATION_MODULE_HOST_H_
#define MISC_TESTS_INTEGRATION_MODULE_HOST_H_

#include <string>

namespace misc::test {

using ModuleHandle = void*;

// Loads the shared library `fileName` from the directory of the running
// executable (LoadLibraryW on Windows, dlopen elsewhere). Returns null on
// failure and then sets `error` to the system's reason.
ModuleHandle LoadModule(const std::string& fileName, std::string& error);

// The address of the exported function `name`, or null.
void* FindFunction(ModuleHandle module, const char* name);

// Drops the reference that LoadModule took (FreeLibrary, dlclose). Returns
// false when the system reports a failure.
bool UnloadModule(ModuleHandle module);

// Whether a library of this file name is mapped into the process now; after
// the last unload it must not be, or its static objects were not destroyed.
bool IsModuleMapped(const std::string& fileName);

// The number of system mutexes the process holds open now: mutex handles on
// Windows, pthread mutexes initialised and not yet destroyed elsewhere.
// Returns -1 when the system cannot tell.
long CountOpenMutexes();

// The handles the process holds open now, of every kind: kernel object
// handles on Windows (events, threads, mutexes, files, ...), open file
// descriptors elsewhere. Returns -1 when the system cannot tell.
long CountOpenHandles();

// The same handles by kind ("Event: 3, Thread: 2, ..."), for failure messages.
std::string DescribeOpenHandles();

// The bytes allocated from the process's heaps and not yet freed, summed over
// every heap the C runtime can allocate from, exact to the byte. Returns -1
// when the heap cannot be measured so exactly in this process.
long long HeapBytesInUse();

// What the process needs for HeapBytesInUse() to work, for the failure text.
const char* HeapMeasurementRequirement();

// Whether unloading a module gives back every byte its load and use took,
// once the loader's one-time caches exist, when the module itself leaks
// nothing. Only then does the heap after an unload show a leak of the module.
bool UnloadReturnsEveryByte();

}  // namespace misc::test

#endif  // MISC_TESTS_INTEGRATION_MODULE_HOST_H_
