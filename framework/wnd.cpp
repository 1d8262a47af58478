#include "framework/wnd.h"

#include "framework/message_box.h"
#include "framework/replace_text.h"
#include "framework/window.h"

CWnd::CWnd() = default;

CWnd::~CWnd() { Detach(); }

void CWnd::Attach(Window* window) {
  Detach();
  if (window == nullptr) return;
  if (window->Object != nullptr) window->Object->m_hWnd = nullptr;
  window->Object = this;
  m_hWnd = window;
}

void CWnd::Detach() {
  if (m_hWnd != nullptr && m_hWnd->Object == this) m_hWnd->Object = nullptr;
  m_hWnd = nullptr;
}

void CWnd::SetWindowText(const char* text) {
  if (m_hWnd != nullptr) m_hWnd->SetText(text != nullptr ? text : "");
}

void CWnd::GetWindowText(std::string& text) const {
  ReplaceWipingOld(text, m_hWnd != nullptr ? std::string_view(m_hWnd->Text) : std::string_view());
}

int CWnd::GetWindowTextLength() const {
  return m_hWnd != nullptr ? static_cast<int>(m_hWnd->Text.size()) : 0;
}

BOOL CWnd::EnableWindow(BOOL enable) {
  if (m_hWnd == nullptr) return FALSE;
  const BOOL wasDisabled = m_hWnd->Enabled ? FALSE : TRUE;
  m_hWnd->Enabled = enable != FALSE;
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd != nullptr && m_hWnd->Enabled ? TRUE : FALSE; }

int CWnd::MessageBox(const char* text, const char* caption, UINT flags) {
  return RunMessageBox(m_hWnd, text, caption, flags);
}

bool CWnd::OnCommand(int /*id*/, int /*notification*/) { return false; }
