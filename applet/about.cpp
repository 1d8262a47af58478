#include "applet/about.h"

#include "resources/resource.h"

CAboutDialog::CAboutDialog() : CPropertyPage(IDD_ABOUT) {}

CAboutDialog::~CAboutDialog() = default;
