// What a user can do to the controls of an open dialog or page, for the
// backends' input and the scenario driver. Each answers false, and changes
// nothing, when the control does not allow it (disabled, not of that kind).
#pragma once

#include <cstddef>
#include <string_view>

class Window;
struct KeyPress;
struct WindowFocus;

// A button: an automatic radio button is checked (the others of its group
// unchecked) and notifies also when it was checked already; an automatic
// check box toggles; then the dialog gets BN_CLICKED.
bool ClickControl(Window& control);
// An editable edit (not read-only): its text replaced, then EN_CHANGE.
bool TypeText(Window& edit, std::string_view text);
// An editable edit changed as typing there does (a character typed or
// pasted at the caret or over the selection, a deletion): `removed` bytes
// of its text from `at` give way to `inserted`, then EN_CHANGE. A range
// that is not within the text changes nothing.
bool EditText(Window& edit, std::size_t at, std::size_t removed, std::string_view inserted);
// A combo entry picked from the list: selected, then CBN_SELCHANGE, also
// when it was selected already.
bool SelectEntry(Window& combo, int index);
// A message box's button: IDOK, IDCANCEL, IDYES or IDNO when the box has it.
bool AnswerBox(Window& box, int answer);

// The keyboard and the focus (the rules in framework/dialog_manager.h).
//
// A key pressed at the focus of `top`, the top window, as the keyboard
// would; false when it did nothing there.
bool PressKey(Window& top, const KeyPress& key);
// The mouse pressed on a control of `modal`'s dialog or active page (a
// button, an edit or a combo that is enabled), on a sheet button or on the
// tab strip: the focus goes there, an edit's selection as it was. False, and
// the focus stays, for anything else.
bool FocusByMouse(Window& modal, const WindowFocus& focus);
