// The application object of a library and the library's start-up and
// tear-down around it.
#pragma once

#include "framework/object.h"
#include "framework/user32.h"

class CWinApp : public CObject {
 public:
  DECLARE_RUNTIME_CLASS(CWinApp)
  // Registers the object as the process's application; a library has one.
  explicit CWinApp(const char* appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();  // TRUE
  virtual int ExitInstance();   // 0

  const char* m_pszAppName;
};

// The application object, or null before one is constructed.
CWinApp* AfxGetApp();

// The library's start-up: makes `module` the current resource module and
// runs the application's InitInstance. When that answers 0, ExitInstance runs,
// the framework shuts down again and the start-up fails (false).
bool StartLibrary(HINSTANCE module);
// The tear-down: ExitInstance and shutdown, when the start-up succeeded.
void EndLibrary();
// The module the library started with, whose resources it loads; null before
// the start-up and after the tear-down.
HINSTANCE AfxGetResourceHandle();
