// The configuration sheet: the framework's property sheet under a class of
// the applet's own; how it is built is the double-click's business.
#pragma once

#include "framework/property_sheet.h"

class CPanelSheet : public CPropertySheet {
 public:
  DECLARE_RUNTIME_CLASS(CPanelSheet)
  CPanelSheet(int captionId, CWnd* parent, int selectPage);
  ~CPanelSheet() override;
};
