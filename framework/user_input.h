// What a user can do to the controls of an open dialog or page, for the
// backends' input and the scenario driver. Each answers false, and changes
// nothing, when the control does not allow it (disabled, not of that kind).
#pragma once

#include <string_view>

class Window;

// A button: an automatic radio button is checked (the others of its group
// unchecked) and notifies also when it was checked already; an automatic
// check box toggles; then the dialog gets BN_CLICKED.
bool ClickControl(Window& control);
// An editable edit (not read-only): its text replaced, then EN_CHANGE.
bool TypeText(Window& edit, std::string_view text);
// A combo entry picked from the list: selected, then CBN_SELCHANGE, also
// when it was selected already.
bool SelectEntry(Window& combo, int index);
// A message box's button: IDOK, IDCANCEL, IDYES or IDNO when the box has it.
bool AnswerBox(Window& box, int answer);
