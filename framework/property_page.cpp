#include "framework/property_page.h"

#include "framework/property_sheet.h"
#include "framework/window.h"

// Pages offer Help unless their creator clears the flag.
CPropertyPage::CPropertyPage(int templateId, int captionId)
    : CDialog(templateId), m_psp{PSP_HASHELP}, m_captionId(captionId) {}

CPropertyPage::~CPropertyPage() = default;

BOOL CPropertyPage::OnSetActive() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

void CPropertyPage::SetModified(BOOL changed) {
  m_modified = changed != FALSE;
  if (m_pSheet != nullptr) m_pSheet->PageChanged();
}

void CPropertyPage::ClearModified() { m_modified = false; }

const char* CPropertyPage::Caption() const {
  if (m_captionId != 0)
    if (const StringResource* caption = FindStringResource(m_captionId)) return caption->text;
  const DialogTemplate* dialog = FindDialogTemplate(TemplateId());
  return dialog != nullptr ? dialog->caption : "";
}
