// One Tolvane per machine, and a second start that brings the first one's window back.
#pragma once

#include <functional>
#include <string>

#include "context/instance_name.h"

// The name is claimed by binding an abstract Unix-domain socket to it. The kernel frees the name
// when the process ends, however it ends, so a crash never blocks the next start. The socket
// also listens: it is how a second start reaches the running instance. It is not inherited by
// child programs.
struct InstanceClaim {
    bool claimed = false; // false: another process holds the name
    int listen_fd = -1;   // the claimed socket; -1 on a system without sockets (then it runs anyway)
};
InstanceClaim claim_single_instance(const std::string& name);

// A second start: asks the instance holding the name to show its main window. False when no
// instance could be reached.
bool ask_running_instance_to_show(const std::string& name);

// True when an instance holds the name (asked without a request, which it drops).
bool instance_running(const std::string& name);

// The running instance: answers requests on the claimed socket from the toolkit's main loop.
// Only a process of the same user is heard, and only the one request "show"; anything else that
// arrives is dropped, and no connection can hold the program up.
struct InstanceRequests;
InstanceRequests* listen_for_instance_requests(int listen_fd, std::function<void()> show_main_window);
void stop_listening_for_instance_requests(InstanceRequests*& requests);

// The one request a second start sends.
constexpr const char* SHOW_MAIN_WINDOW_REQUEST = "show\n";
