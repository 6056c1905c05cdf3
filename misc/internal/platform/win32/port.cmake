# What the Win32 port needs of the build, included by CMakeLists.txt for
# MISC_PLATFORM win32. No UNICODE/_UNICODE: the port calls the ...W functions
# by name, so the generic names (and the defines that pick their variant) play
# no part.
set(MISC_PORT_DEFINITIONS WIN32_LEAN_AND_MEAN NOMINMAX)
set(MISC_PORT_LIBRARIES "")
set(MISC_PORT_PC_LIBS "")
