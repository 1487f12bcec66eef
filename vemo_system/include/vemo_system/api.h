// Symbol visibility for the engine system library: only what is declared with
// VEMO_API leaves libvemo_system.so (vemo_system.dll on Windows).
#pragma once

#if defined(_WIN32) && defined(VEMO_SYSTEM_BUILDING)
#define VEMO_API __declspec(dllexport)
#elif defined(_WIN32)
#define VEMO_API __declspec(dllimport)
#elif defined(VEMO_SYSTEM_BUILDING)
#define VEMO_API __attribute__((visibility("default")))
#else
#define VEMO_API
#endif
