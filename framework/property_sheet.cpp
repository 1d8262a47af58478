#include "framework/property_sheet.h"

#include "framework/backend.h"
#include "framework/dialog_manager.h"
#include "framework/window.h"
#include "framework/window_styles.h"

namespace {

std::string StringResourceText(int id) {
  const StringResource* text = FindStringResource(id);
  return text != nullptr ? text->text : "";
}

}  // namespace

// Like its pages, a sheet offers Help unless its creator clears the flag.
CPropertySheet::CPropertySheet(int captionId, CWnd* /*parent*/, int selectPage)
    : m_psh{PSH_HASHELP}, m_caption(StringResourceText(captionId)), m_startPage(selectPage) {}

CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* page) {
  page->m_pSheet = this;
  m_pages.push_back(page);
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(m_pages.size()); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[index] : nullptr;
}

intptr_t CPropertySheet::DoModal() {
  if (m_pages.empty()) return -1;
  Window window(WindowKind::Sheet, 0, WS_POPUP | WS_CAPTION, m_caption);
  Attach(&window);
  m_active = -1;
  SetApplyEnabled(false);
  for (CPropertyPage* page : m_pages) page->ClearModified();
  ShowPage(m_startPage >= 0 && m_startPage < GetPageCount() ? m_startPage : 0);
  const int result = RunModal(window);
  // The page windows go with the sheet's; a later run makes them afresh.
  window.Children.clear();
  Detach();
  m_active = -1;
  return result;
}

int CPropertySheet::GetActiveIndex() const { return m_active; }

bool CPropertySheet::SetActivePage(int index) {
  if (m_hWnd == nullptr || GetPage(index) == nullptr) return false;
  if (index == m_active) return true;
  if (m_active >= 0 && !m_pages[m_active]->OnKillActive()) return false;
  return ShowPage(index);
}

bool CPropertySheet::ShowPage(int index) {
  CPropertyPage* page = m_pages[index];
  const bool firstShow = page->m_hWnd == nullptr;
  if (firstShow) {
    std::unique_ptr<Window> pageWindow = page->CreateFromTemplate();
    if (!pageWindow) return false;
    // The sheet shows its pages enabled whatever the template says.
    m_hWnd->AddChild(std::move(pageWindow))->SetEnabled(true);
  }
  m_active = index;
  ReportChange(*m_hWnd, WindowChange::PageShown);
  if (firstShow) page->OnInitDialog();
  page->OnSetActive();
  FocusAfterPageShown(*m_hWnd);
  return true;
}

bool CPropertySheet::ApplyShownPages() {
  if (m_active >= 0 && !m_pages[m_active]->OnKillActive()) return false;
  for (int index = 0; index < GetPageCount(); ++index) {
    CPropertyPage* page = m_pages[index];
    if (page->m_hWnd != nullptr && !page->OnApply()) {
      SetActivePage(index);
      return false;
    }
  }
  for (CPropertyPage* page : m_pages) page->ClearModified();
  SetApplyEnabled(false);
  return true;
}

bool CPropertySheet::PressButton(int button) {
  if (m_hWnd == nullptr) return false;
  switch (button) {
    case IDOK:
      if (ApplyShownPages()) EndModal(*m_hWnd, IDOK);
      return true;
    case IDCANCEL:
      if (m_active >= 0 && !m_pages[m_active]->OnQueryCancel()) return true;
      for (CPropertyPage* page : m_pages)
        if (page->m_hWnd != nullptr) page->OnReset();
      EndModal(*m_hWnd, IDCANCEL);
      return true;
    case ID_APPLY_NOW:
      if (!m_applyEnabled) return false;
      ApplyShownPages();
      return true;
    case IDHELP:
      // There is no help to show; the button is only there when asked for.
      return HasHelpButton();
    default:
      return false;
  }
}

bool CPropertySheet::HasHelpButton() const {
  if ((m_psh.dwFlags & PSH_HASHELP) != 0) return true;
  for (const CPropertyPage* page : m_pages)
    if ((page->m_psp.dwFlags & PSP_HASHELP) != 0) return true;
  return false;
}

void CPropertySheet::PageChanged() {
  bool modified = false;
  for (const CPropertyPage* page : m_pages) modified = modified || page->IsModified();
  SetApplyEnabled(modified);
}

void CPropertySheet::SetApplyEnabled(bool enabled) {
  if (m_applyEnabled == enabled) return;
  m_applyEnabled = enabled;
  if (m_hWnd == nullptr) return;
  ReportChange(*m_hWnd, WindowChange::ApplyState);
  if (!enabled) PassFocusFromApply(*m_hWnd);
}
