// The library's exports: the control panel's entry with its message
// dispatch, and the COM entry points, which serve nothing.
#include <cstdint>

#include "applet/applet.h"
#include "framework/app.h"
#include "framework/com.h"

#ifdef _WIN32
#include "framework/backends/win32/win32_backend.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;
#else
#include "applet/applet_resources.h"
#endif

namespace {

HINSTANCE AppletModule() {
#ifdef _WIN32
  return reinterpret_cast<HINSTANCE>(&__ImageBase);
#else
  return &kAppletResources;
#endif
}

// The framework starts on the control panel's first call, not at load: a
// library cannot fail its own loading from a constructor, and the static
// objects of its files construct in no fixed order. Made after all of them,
// this object is destroyed first, so the framework ends before the
// application object goes. On Windows the library shows its windows as the
// system's own, through the Win32 front-end while it runs.
class LibraryStartUp {
 public:
  LibraryStartUp() : started_(StartLibrary(AppletModule())) {
#ifdef _WIN32
    if (started_) InstallWin32Backend(AppletModule());
#endif
  }
  ~LibraryStartUp() {
    if (!started_) return;
#ifdef _WIN32
    RemoveWin32Backend();
#endif
    EndLibrary();
  }
  LibraryStartUp(const LibraryStartUp&) = delete;
  LibraryStartUp& operator=(const LibraryStartUp&) = delete;

  bool Started() const { return started_; }

 private:
  bool started_;
};

bool LibraryStarted() {
  static const LibraryStartUp startUp;
  return startUp.Started();
}

int32_t Dispatch(HWND controlPanel, uint32_t message, intptr_t lParam1, intptr_t lParam2) {
  // A library that could not start answers 0 to everything, so CPL_INIT
  // fails and the control panel unloads it.
  if (!LibraryStarted()) return 0;
  RawApplet& applet = *AppletInstance;
  switch (message) {
    case CPL_INIT:
      return applet.Init();
    case CPL_GETCOUNT:
      return applet.GetCount();
    case CPL_INQUIRE:
      return 0;  // the applet describes itself through CPL_NEWINQUIRE only
    case CPL_SELECT:
      return applet.Select(lParam1, lParam2);
    case CPL_DBLCLK:
      return applet.DblClk(controlPanel, lParam1, lParam2);
    case CPL_STOP:
      return applet.Stop(lParam1, lParam2);
    case CPL_EXIT:
      return applet.Exit();
    case CPL_NEWINQUIRE:
      return applet.NewInquire(lParam1, reinterpret_cast<NEWCPLINFO*>(lParam2));
    case CPL_STARTWPARMSA:
    case CPL_STARTWPARMSW:
      return 0;  // 1 would tell the control panel that the applet started itself
    default:
      return 1;
  }
}

}  // namespace

#ifdef _WIN32
extern "C" LONG CALLBACK CPlApplet(HWND controlPanel, UINT message, LPARAM lParam1, LPARAM lParam2) {
  return Dispatch(controlPanel, message, lParam1, lParam2);
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID interfaceId, LPVOID* object) {
  return GetClassFactory(&classId, &interfaceId, object);
}

STDAPI DllCanUnloadNow() { return CanUnloadLibrary(); }

STDAPI DllRegisterServer() {
  UpdateClassFactoryRegistry();
  return S_OK;
}
#else
extern "C" int32_t CPlApplet(void* controlPanel, uint32_t message, intptr_t lParam1, intptr_t lParam2) {
  return Dispatch(static_cast<HWND>(controlPanel), message, lParam1, lParam2);
}

extern "C" int32_t DllGetClassObject(const void* classId, const void* interfaceId, void** object) {
  return GetClassFactory(classId, interfaceId, object);
}

extern "C" int32_t DllCanUnloadNow(void) { return CanUnloadLibrary(); }

extern "C" int32_t DllRegisterServer(void) {
  UpdateClassFactoryRegistry();
  return S_OK;
}
#endif
