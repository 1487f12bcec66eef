// A downloaded installer started as a program of its own and waited for. It is started by its
// path alone, with no arguments and never through a shell, so nothing in the path is read as a
// command: installer_process_posix.cpp (posix_spawn) and installer_process_win.cpp
// (CreateProcessW).
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class installer_process {
  public:
    installer_process() = default;
    // A program started and not waited for is waited for here, so none is left behind unreaped.
    ~installer_process();
    installer_process(const installer_process&) = delete;
    installer_process& operator=(const installer_process&) = delete;

    // Starts the program at `path`; false when it could not be started.
    bool start(const std::wstring& path);
    // Blocks until the program has ended; its exit code, or -1 when it was not started or did
    // not end by exiting (killed by a signal on Linux).
    int wait();

  private:
    std::intptr_t process_ = -1; // a process id, or a Win32 process handle
};

} // namespace engine
