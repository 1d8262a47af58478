// The File Overwrite page: how thoroughly the product's other programs
// overwrite a file before deleting it, stored as PurgeStyle.
#pragma once

#include <memory>

#include "applet/settings.h"
#include "framework/controls.h"
#include "framework/message_map.h"
#include "framework/property_page.h"

class COverwrite : public CPropertyPage {
 public:
  DECLARE_RUNTIME_CLASS(COverwrite)
  COverwrite();
  ~COverwrite() override;

  void DoDataExchange(CDataExchange* exchange) override;
  // Checks the button of the stored style; Secure when none is stored.
  BOOL OnInitDialog() override;
  // Stores the style of the checked button, if one is checked; a write the
  // registry refuses is shown and fails the page.
  BOOL OnApply() override;

  std::unique_ptr<RegKey> Settings;
  CButton NormalButton;
  CButton SecureButton;
  CButton MilitaryButton;

 private:
  void OnStyleClicked();

  DECLARE_MESSAGE_MAP()
};
