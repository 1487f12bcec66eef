// Whether the desktop session has a D-Bus session bus (Linux only).
#pragma once

// True when the environment names a session bus address, or the per-user runtime folder holds
// the bus socket. Nothing asks GLib beyond that: it would otherwise autolaunch a bus of its own
// for a session that has none.
bool session_bus_known();
