// The module's side of the runtime on Windows, where the GCC runtime is linked
// statically into the DLL (-static): the DLL then has its own C++ runtime,
// whose emergency buffer for exceptions (some 70 KB, taken at load) is never
// released by the runtime itself, so every LoadLibraryW/FreeLibrary cycle
// would lose it. The runtime's own release function for leak checkers gives
// it back; it runs here, among the DLL's last static destructors, when nothing
// runs in the DLL any more. Any DLL built this way needs the same.

namespace __gnu_cxx {
void __freeres() noexcept;  // Exported by the GCC runtime, declared in no header.
}  // namespace __gnu_cxx

namespace {

struct ReleaseRuntimeAtUnload {
  ReleaseRuntimeAtUnload() = default;
  ReleaseRuntimeAtUnload(const ReleaseRuntimeAtUnload&) = delete;
  ReleaseRuntimeAtUnload& operator=(const ReleaseRuntimeAtUnload&) = delete;
  ~ReleaseRuntimeAtUnload() { __gnu_cxx::__freeres(); }
} gReleaseRuntimeAtUnload;

}  // namespace
