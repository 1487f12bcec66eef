# The Windows build (cmake/mingw-w64-x86_64.cmake): the libraries scripts/windows-deps built from
# Debian's sources, and what every Windows compile and link shares.
if(NOT TOLVANE_WINDOWS_DEPS OR NOT EXISTS ${TOLVANE_WINDOWS_DEPS}/done)
  message(FATAL_ERROR "TOLVANE_WINDOWS_DEPS must name the folder scripts/windows-deps printed (scripts/build windows does this)")
endif()
set(ENV{PKG_CONFIG_LIBDIR} ${TOLVANE_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Windows 10 and later; wide-character Win32 calls; localtime_r and friends from MinGW's headers.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
  _POSIX_THREAD_SAFE_FUNCTIONS)
# The C++ runtime and the thread library are linked in, so the program folder needs no MinGW DLLs.
# Memory still comes from the one C runtime DLL, so objects may cross the engine library's edge.
add_link_options(-static)
