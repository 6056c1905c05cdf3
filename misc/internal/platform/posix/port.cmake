# What the POSIX port needs of the build, included by CMakeLists.txt for
# MISC_PLATFORM posix: the thread library, which the library's users link too
# (pthread mutexes, sched_yield).
find_package(Threads REQUIRED)
set(MISC_PORT_DEFINITIONS "")
set(MISC_PORT_LIBRARIES Threads::Threads)
set(MISC_PORT_PC_LIBS "-pthread")  # The same for pkg-config users.
