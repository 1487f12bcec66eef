// One Tolvane per machine.
#pragma once

#include <string>

// The name every instance claims: the identifier of the program's machine-wide lock.
constexpr const char* TOLVANE_INSTANCE_NAME = "{5A1C0E77-3B9D-4F02-9E6A-0D8B71C4A2F5}";

// Claims the name for this process by binding an abstract Unix-domain socket to it. The kernel
// frees the name when the process ends, however it ends, so a crash never blocks the next
// start. False when another process holds it. The socket is not inherited by child programs.
bool claim_single_instance(const std::string& name);
