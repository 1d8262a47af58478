#include "applet/panel_app.h"

#include "framework/com.h"

namespace {

// Constructed when the library loads, so its applet is the one the entry
// dispatches to before the control panel's first call.
CPanelApp panelApp;

}  // namespace

CPanelApp::CPanelApp() : CWinApp(nullptr) {}

CPanelApp::~CPanelApp() = default;

BOOL CPanelApp::InitInstance() {
  RegisterClassFactories();
  UsersChanged = 0;
  return TRUE;
}

int32_t CPanelApp::GetUsersChanged() const { return UsersChanged; }

void CPanelApp::SetUsersChanged() { UsersChanged = 1; }

CPanelApp& PanelApp() { return panelApp; }
