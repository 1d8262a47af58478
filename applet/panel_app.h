// The library's application object: the applet it offers and the one piece
// of state that outlives a configuration sheet.
#pragma once

#include <cstdint>

#include "applet/applet.h"
#include "framework/app.h"

class CPanelApp : public CWinApp {
 public:
  DECLARE_RUNTIME_CLASS(CPanelApp)
  CPanelApp();
  ~CPanelApp() override;

  // Registers the library's class factories and clears UsersChanged.
  BOOL InitInstance() override;

  int32_t GetUsersChanged() const;
  // A user was created or removed; nothing clears this until the next load.
  void SetUsersChanged();

  int32_t UsersChanged = 0;
  ConfigApplet Applet;
};

// The library's one application object.
CPanelApp& PanelApp();
