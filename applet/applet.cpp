#include "applet/applet.h"

#include <cstddef>
#include <cstring>

#include "applet/about.h"
#include "applet/default_algo.h"
#include "applet/overwrite.h"
#include "applet/panel_sheet.h"
#include "applet/settings.h"
#include "framework/app.h"
#include "resources/resource.h"
#include "users/current.h"
#include "users/profiles.h"

RawApplet* AppletInstance = nullptr;

namespace {

// Writes the text and its terminator only: the control panel's record keeps
// whatever it held behind them.
template <std::size_t FieldSize, std::size_t TextSize>
void CopyText(char (&field)[FieldSize], const char (&text)[TextSize]) {
  static_assert(TextSize <= FieldSize, "the text does not fit its field");
  std::memcpy(field, text, TextSize);
}

template <std::size_t NameSize, std::size_t InfoSize>
int32_t FillRecord(NEWCPLINFO* info, HINSTANCE iconModule, const char* iconName, const char (&name)[NameSize],
                   const char (&description)[InfoSize]) {
  info->dwSize = sizeof(NEWCPLINFO);
  info->dwFlags = 0;
  info->dwHelpContext = 0;
  info->lData = 0;
  info->hIcon = LoadIconA(iconModule, iconName);
  CopyText(info->szName, name);
  CopyText(info->szInfo, description);
  CopyText(info->szHelpFile, "");
  return 0;
}

void AddPageWithoutHelp(CPropertySheet& sheet, CPropertyPage& page) {
  page.m_psp.dwFlags &= ~PSP_HASHELP;
  sheet.AddPage(&page);
}

// The sheet refers to its pages; declared in this order, the pages are
// destroyed in reverse order of creation and the sheet after them.
void RunConfigurationSheet() {
  CPanelSheet sheet(IDS_SHEET_CAPTION, nullptr, 0);
  sheet.m_psh.dwFlags &= ~PSH_HASHELP;
  CCurrent currentUser;
  AddPageWithoutHelp(sheet, currentUser);
  CProfiles userProfiles;
  AddPageWithoutHelp(sheet, userProfiles);
  COverwrite overwrite;
  AddPageWithoutHelp(sheet, overwrite);
  CDefaultAlgo defaultAlgorithm;
  AddPageWithoutHelp(sheet, defaultAlgorithm);
  CAboutDialog about;
  AddPageWithoutHelp(sheet, about);
  sheet.DoModal();
}

}  // namespace

RawApplet::RawApplet() { AppletInstance = this; }

RawApplet::~RawApplet() = default;

int32_t RawApplet::DblClk(HWND /*controlPanel*/, intptr_t /*lParam1*/, intptr_t /*lParam2*/) { return 0; }

int32_t RawApplet::Exit() { return 0; }

int32_t RawApplet::GetCount() { return 1; }

int32_t RawApplet::Init() { return 1; }

int32_t RawApplet::NewInquire(intptr_t /*appletIndex*/, NEWCPLINFO* info) {
  return FillRecord(info, nullptr, IDI_APPLICATION, "Applet", "Raw Cpl Applet");
}

int32_t RawApplet::Select(intptr_t /*lParam1*/, intptr_t /*lParam2*/) { return 1; }

int32_t RawApplet::Stop(intptr_t /*lParam1*/, intptr_t /*lParam2*/) { return 1; }

ConfigApplet::~ConfigApplet() = default;

int32_t ConfigApplet::DblClk(HWND /*controlPanel*/, intptr_t /*lParam1*/, intptr_t /*lParam2*/) {
  RegKey settings(ProductKeyPath);
  if (settings.Get("KeyDir") == nullptr)
    MessageBoxA(nullptr, "Invalid KeyDir Registry Setting", "Vorlane Keskade",
                MB_SETFOREGROUND | MB_ICONERROR);
  else
    RunConfigurationSheet();
  return 0;
}

int32_t ConfigApplet::NewInquire(intptr_t /*appletIndex*/, NEWCPLINFO* info) {
  return FillRecord(info, AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_APPLET), "Vorlane Keskade",
                    "Configure Vorlane Keskade Settings");
}
