/*
 * Tells from the environment alone whether a session bus exists: a non-empty
 * DBUS_SESSION_BUS_ADDRESS is enough, otherwise XDG_RUNTIME_DIR must hold a socket named bus.
 */
#include "context/session_bus.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

bool session_bus_known() {
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0')
        return true;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return false;
    struct stat info {};
    return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}
