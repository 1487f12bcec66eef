// One Tolvane per machine, and a second start that brings the first one's window back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "context/instance_name.h"

// Linux: the name is claimed by binding an abstract Unix-domain socket to it; the socket also
// listens, and is how a second start reaches the running instance. Windows: the claim is the
// named mutex "Global\<name>", and a second start reaches the running instance through the named
// pipe "\\.\pipe\<name>-show". Either way the system frees the name when the process ends,
// however it ends, so a crash never blocks the next start, and nothing of it is inherited by
// child programs.
struct InstanceClaim {
    bool claimed = false; // false: another process holds the name
    std::string name;
    // The socket's descriptor (Linux) or the mutex's handle (Windows); -1 when nothing is held
    // (not claimed, or a system that offered no way to hold the name: then it runs anyway).
    std::intptr_t held = -1;
};
InstanceClaim claim_single_instance(const std::string& name);
// Lets the name go before the process ends (tests; the process's end does the same).
void release_instance_claim(InstanceClaim& claim);

// A second start: asks the instance holding the name to show its main window. False when no
// instance could be reached. Never waits long.
bool ask_running_instance_to_show(const std::string& name);

// True when an instance holds the name (on Linux asked without a request, which it drops).
bool instance_running(const std::string& name);

// The running instance answers requests: only a process of the same user is heard, and only the
// one request "show"; anything else is dropped, and no connection can hold the program up.
//
// Where show_main_window runs differs:
// - Linux: on the toolkit's (GLib's default) main loop, so on the user-interface thread.
// - Windows: on a thread of the listener's own, one call at a time. The caller hands it to its
//   user-interface thread (wxTheApp->CallAfter) and must not stop the listening from inside it.
// Null when the claim holds nothing to listen on, or listening cannot start; the program then
// runs without being reachable.
struct InstanceRequests;
InstanceRequests* listen_for_instance_requests(const InstanceClaim& claim,
                                               std::function<void()> show_main_window);
// Stops listening; after it returns show_main_window is not called again.
void stop_listening_for_instance_requests(InstanceRequests*& requests);

// The one request a second start sends.
constexpr const char* SHOW_MAIN_WINDOW_REQUEST = "show\n";
// The most bytes read from one connection.
constexpr std::size_t LONGEST_INSTANCE_REQUEST = 16;
