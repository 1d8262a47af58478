// The About page: the product's name, version, icons and the maker's
// notice, all from its dialog template; it touches no settings.
#pragma once

#include "framework/property_page.h"

class CAboutDialog : public CPropertyPage {
 public:
  DECLARE_RUNTIME_CLASS(CAboutDialog)
  CAboutDialog();
  ~CAboutDialog() override;
};
