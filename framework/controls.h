// The controls the applet's pages and dialogs bind: buttons, edits and combo
// boxes, each a thin wrapper over its window.
#pragma once

#include <string>

#include "framework/wnd.h"

#ifndef _WIN32
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int CB_ERR = -1;
#endif

class CButton : public CWnd {
 public:
  DECLARE_RUNTIME_CLASS(CButton)
  int GetCheck() const;  // BST_CHECKED or BST_UNCHECKED
  void SetCheck(int check);
};

class CEdit : public CWnd {
 public:
  DECLARE_RUNTIME_CLASS(CEdit)
};

class CComboBox : public CWnd {
 public:
  DECLARE_RUNTIME_CLASS(CComboBox)
  int GetCount() const;
  int GetCurSel() const;     // CB_ERR for none
  int SetCurSel(int index);  // -1 clears; CB_ERR when out of range
  // Appends, or in a sorted combo inserts in order; answers the index.
  int AddString(const char* text);
  int DeleteString(int index);  // answers the remaining count, or CB_ERR
  void ResetContent();
  // The entry's text; CB_ERR (and an empty text) when out of range.
  int GetLBText(int index, std::string& text) const;
  // The first entry after `start` (-1: from the top) that begins with
  // `prefix`, letter case ignored, searching round the list; CB_ERR for none.
  int FindString(int start, const char* prefix) const;
  // FindString, then selects the entry found.
  int SelectString(int start, const char* prefix);
};
