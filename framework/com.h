// The framework's COM class factories and the library exports built on them.
// The framework offers no class factory, so nothing is ever registered, no
// object or lock is ever live, and every class id is unknown.
#pragma once

#include <cstdint>

#include "framework/user32.h"

#ifndef _WIN32
inline constexpr int32_t S_OK = 0;
inline constexpr int32_t S_FALSE = 1;
inline constexpr int32_t CLASS_E_CLASSNOTAVAILABLE = static_cast<int32_t>(0x80040111u);
#endif

// Registers the library's class factories with the system, for InitInstance.
BOOL RegisterClassFactories();
// Writes the class factories' registry entries, for DllRegisterServer.
BOOL UpdateClassFactoryRegistry();
// Sets *object to null and answers CLASS_E_CLASSNOTAVAILABLE.
int32_t GetClassFactory(const void* classId, const void* interfaceId, void** object);
// S_OK unless COM objects or locks of the library are live (S_FALSE).
int32_t CanUnloadLibrary();
