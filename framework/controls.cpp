#include "framework/controls.h"

#include "framework/window.h"
#include "platform/codepage.h"

int CButton::GetCheck() const { return m_hWnd != nullptr && m_hWnd->Checked ? BST_CHECKED : BST_UNCHECKED; }

void CButton::SetCheck(int check) {
  if (m_hWnd != nullptr) m_hWnd->SetChecked(check == BST_CHECKED);
}

int CComboBox::GetCount() const { return m_hWnd != nullptr ? m_hWnd->Entries.Count() : CB_ERR; }

int CComboBox::GetCurSel() const { return m_hWnd != nullptr ? m_hWnd->Selection : CB_ERR; }

int CComboBox::SetCurSel(int index) {
  if (m_hWnd == nullptr) return CB_ERR;
  m_hWnd->SetSelection(index);
  return index >= 0 && index < m_hWnd->Entries.Count() ? index : CB_ERR;
}

int CComboBox::AddString(const char* text) {
  return m_hWnd != nullptr ? m_hWnd->AddEntry(text != nullptr ? text : "") : CB_ERR;
}

int CComboBox::DeleteString(int index) {
  if (m_hWnd == nullptr || !m_hWnd->EraseEntry(index)) return CB_ERR;
  return m_hWnd->Entries.Count();
}

void CComboBox::ResetContent() {
  if (m_hWnd != nullptr) m_hWnd->ClearEntries();
}

int CComboBox::GetLBText(int index, std::string& text) const {
  const std::string* entry = m_hWnd != nullptr ? m_hWnd->Entries.At(index) : nullptr;
  text = entry != nullptr ? *entry : "";
  return entry != nullptr ? static_cast<int>(entry->size()) : CB_ERR;
}

int CComboBox::FindString(int start, const char* prefix) const {
  if (m_hWnd == nullptr) return CB_ERR;
  const std::string_view wanted = prefix != nullptr ? prefix : "";
  const int count = m_hWnd->Entries.Count();
  const int first = start < 0 || start >= count ? 0 : start + 1;
  for (int step = 0; step < count; ++step) {
    const int index = (first + step) % count;
    const std::string& entry = *m_hWnd->Entries.At(index);
    if (entry.size() >= wanted.size() &&
        platform::EqualNoCase(std::string_view(entry).substr(0, wanted.size()), wanted))
      return index;
  }
  return CB_ERR;
}

int CComboBox::SelectString(int start, const char* prefix) {
  const int index = FindString(start, prefix);
  if (index != CB_ERR) m_hWnd->SetSelection(index);
  return index;
}
