# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, so std::thread works).
# scripts/build windows passes the dependency prefix (scripts/windows-deps) as TOLVANE_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOLVANE_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVANE_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVANE_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVANE_MINGW_HOST}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVANE_MINGW_HOST} ${TOLVANE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests and tools run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
