#include "framework/com.h"

BOOL RegisterClassFactories() { return TRUE; }

BOOL UpdateClassFactoryRegistry() { return TRUE; }

int32_t GetClassFactory(const void* /*classId*/, const void* /*interfaceId*/, void** object) {
  if (object != nullptr) *object = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

int32_t CanUnloadLibrary() { return S_OK; }
