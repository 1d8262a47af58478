// CPropertySheet: a modal tabbed dialog over property pages with OK, Cancel,
// Apply and, when asked for, Help. The sheet refers to its pages; it does not
// own them. A page's window is made, and its OnInitDialog runs, the first time
// the page is shown; OnSetActive runs each time it becomes active.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/property_page.h"
#include "framework/user32.h"
#include "framework/window.h"

#ifndef _WIN32
inline constexpr uint32_t PSH_HASHELP = 0x0200;
#endif

struct PropertySheetHeader {
  uint32_t dwFlags;
};

class CPropertySheet : public CWnd {
 public:
  DECLARE_RUNTIME_CLASS(CPropertySheet)
  // The caption is string resource captionId, used unchanged.
  CPropertySheet(int captionId, CWnd* parent = nullptr, int selectPage = 0);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  int GetPageCount() const;
  CPropertyPage* GetPage(int index) const;
  // IDOK or IDCANCEL; -1 when there is no page.
  virtual intptr_t DoModal();

  // While the sheet runs: the active page's index; making another page
  // active (false when the active page refuses to let go, or no such page).
  int GetActiveIndex() const { return m_model.active; }
  bool SetActivePage(int index);
  // Presses IDOK, IDCANCEL or ID_APPLY_NOW (or IDHELP when shown); false
  // when the button is not there or disabled.
  bool PressButton(int button);
  bool IsApplyEnabled() const { return m_model.applyEnabled; }
  bool HasHelpButton() const;
  // A page reports its change state; Apply is enabled while any page has one.
  void PageChanged();

  const std::string& Caption() const { return m_caption; }

  PropertySheetHeader m_psh;

 private:
  // OnKillActive of the active page and OnApply of every shown page; false
  // when one refuses (that page becomes active).
  bool ApplyShownPages();
  bool ShowPage(int index);
  // Every change of the Apply state goes through here, which reports it.
  void SetApplyEnabled(bool enabled);

  std::string m_caption;
  int m_startPage;
  std::vector<CPropertyPage*> m_pages;
  // The active page and the Apply state, and while the sheet runs what its
  // views show of it.
  SheetModel m_model;
};
