#include "applet/about.h"

namespace {

constexpr int kTemplateId = 138;

}  // namespace

CAboutDialog::CAboutDialog() : CPropertyPage(kTemplateId) {}

CAboutDialog::~CAboutDialog() = default;
