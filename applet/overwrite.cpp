#include "applet/overwrite.h"

#include <cstring>

#include "resources/resource.h"

namespace {

constexpr char kValueName[] = "PurgeStyle";

}  // namespace

BEGIN_MESSAGE_MAP(COverwrite, CPropertyPage)
ON_BN_CLICKED(IDC_NORMAL, OnStyleClicked)
ON_BN_CLICKED(IDC_SECURE, OnStyleClicked)
ON_BN_CLICKED(IDC_MILITARY, OnStyleClicked)
END_MESSAGE_MAP()

COverwrite::COverwrite() : CPropertyPage(IDD_FILE_OVERWRITE) { ReopenSettings(Settings); }

COverwrite::~COverwrite() = default;

void COverwrite::DoDataExchange(CDataExchange* exchange) {
  CPropertyPage::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_NORMAL, NormalButton);
  DDX_Control(exchange, IDC_SECURE, SecureButton);
  DDX_Control(exchange, IDC_MILITARY, MilitaryButton);
}

BOOL COverwrite::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  const char* style = Settings->Get(kValueName);
  if (style == nullptr)
    SecureButton.SetCheck(BST_CHECKED);
  else if (std::strcmp(style, "Normal") == 0)
    NormalButton.SetCheck(BST_CHECKED);
  else if (std::strcmp(style, "Secure") == 0)
    SecureButton.SetCheck(BST_CHECKED);
  else if (std::strcmp(style, "Military") == 0)
    MilitaryButton.SetCheck(BST_CHECKED);
  // Any other text, other letter case included, checks nothing, so that
  // nothing is written until the user picks a style.
  return TRUE;
}

BOOL COverwrite::OnApply() {
  const char* style = nullptr;
  if (NormalButton.GetCheck() == BST_CHECKED)
    style = "Normal";
  else if (SecureButton.GetCheck() == BST_CHECKED)
    style = "Secure";
  else if (MilitaryButton.GetCheck() == BST_CHECKED)
    style = "Military";
  if (style != nullptr && Settings->Set(kValueName, style) == 0) {
    // The choice is still unsaved: the sheet stays open, Apply enabled.
    ShowSettingsNotSaved(*this, *Settings);
    SetModified(TRUE);
    return FALSE;
  }
  return CPropertyPage::OnApply();
}

void COverwrite::OnStyleClicked() { SetModified(TRUE); }
