#include "applet/panel_sheet.h"

CPanelSheet::CPanelSheet(int captionId, CWnd* parent, int selectPage)
    : CPropertySheet(captionId, parent, selectPage) {}

CPanelSheet::~CPanelSheet() = default;
