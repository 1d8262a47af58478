// CPropertyPage: one page of a property sheet, made from a dialog template
// the first time the sheet shows it.
#pragma once

#include <cstdint>

#include "framework/dialog.h"

class CPropertySheet;

#ifdef _WIN32
#include <prsht.h>
#else
inline constexpr uint32_t PSP_HASHELP = 0x0020;
#endif

struct PropertyPageHeader {
  uint32_t dwFlags;
};

class CPropertyPage : public CDialog {
 public:
  DECLARE_RUNTIME_CLASS(CPropertyPage)
  // captionId 0: the tab shows the template's caption.
  explicit CPropertyPage(int templateId, int captionId = 0);
  ~CPropertyPage() override;

  // Becoming the active page: UpdateData(FALSE); TRUE.
  virtual BOOL OnSetActive();
  // Ceasing to be the active page, and before Apply: UpdateData(TRUE).
  virtual BOOL OnKillActive();
  // OK or Apply: OnOK(); TRUE.
  virtual BOOL OnApply();
  // Cancel: OnCancel().
  virtual void OnReset();
  // Cancel is pressed: TRUE lets the sheet close.
  virtual BOOL OnQueryCancel();
  // Pages end with the sheet: these only record the call.
  void OnOK() override;
  void OnCancel() override;

  // Reports an unsaved change (TRUE) to the sheet, which enables Apply, or
  // takes it back (FALSE).
  void SetModified(BOOL changed = TRUE);
  bool IsModified() const { return m_modified; }
  // The sheet has applied the change, or starts a new run.
  void ClearModified();

  // The tab's caption: the caption resource, else the template's caption.
  const char* Caption() const;

  PropertyPageHeader m_psp;
  CPropertySheet* m_pSheet = nullptr;  // set by AddPage

 private:
  friend class CPropertySheet;  // makes the page's window when it is first shown

  int m_captionId;
  bool m_modified = false;
};
