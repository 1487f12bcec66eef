// Symbol visibility for the engine system library: only what is declared with
// VEMO_API leaves libvemo_system.so.
#pragma once

#if defined(VEMO_SYSTEM_BUILDING)
#define VEMO_API __attribute__((visibility("default")))
#else
#define VEMO_API
#endif
