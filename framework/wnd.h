// CWnd: a framework object bound to one of the framework's windows, with the
// few operations the applet uses on it. An object without a window does
// nothing and answers 0, as calls on a null window handle fail.
#pragma once

#include <string>

#include "framework/object.h"
#include "framework/user32.h"

class Window;

#ifndef _WIN32
// Notification codes of the commands a control sends to its dialog.
inline constexpr int BN_CLICKED = 0;
inline constexpr int EN_CHANGE = 0x300;
inline constexpr int CBN_SELCHANGE = 1;
#endif

class CWnd : public CObject {
 public:
  DECLARE_RUNTIME_CLASS(CWnd)
  CWnd();
  ~CWnd() override;  // detaches the window
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Binds the object to `window`, replacing an earlier binding of either.
  // The binding is the core's window also where HWND is the system's.
  void Attach(Window* window);
  void Detach();
  Window* GetSafeHwnd() const { return m_hWnd; }

  // Both wipe the text they replace, which may be a password.
  void SetWindowText(const char* text);
  void GetWindowText(std::string& text) const;
  int GetWindowTextLength() const;
  BOOL EnableWindow(BOOL enable = TRUE);  // answers whether it was disabled
  BOOL IsWindowEnabled() const;
  // A message box owned by this window.
  int MessageBox(const char* text, const char* caption = nullptr, UINT flags = MB_OK);

  // A command from control `id` of this window: the message map's handler,
  // if any (DECLARE_MESSAGE_MAP). True when something handled it.
  virtual bool OnCommand(int id, int notification);

  Window* m_hWnd = nullptr;
};
