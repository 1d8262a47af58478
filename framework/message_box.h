// The framework's own message boxes (CWnd::MessageBox, the save dialog's
// replace question): windows of the core, run modal like any other, so that
// every front-end shows them and the automation answers them. Where the
// system has no MessageBoxA, the framework's is this function too.
#pragma once

#include <cstdint>

class Window;

// A modal message box over every open window; answers IDOK, IDYES or IDNO
// (IDCANCEL for a box with a Cancel button that was closed).
int RunMessageBox(Window* owner, const char* text, const char* caption, uint32_t flags);
