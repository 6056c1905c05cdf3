// The module's side of the runtime on POSIX systems: nothing to do. The C++
// runtime is a shared library of the process, not a part of the module, so
// what it holds is the process's, and the module must not release it.
