// What a user can do to the open windows: the one place where every
// front-end and every automation hands the user's doing to the core. Each
// answers false, and changes nothing, when the window does not allow it
// (disabled, not of that kind, not open).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class Window;
struct KeyPress;
struct WindowFocus;

// A button: an automatic radio button is checked (the others of its group
// unchecked) and notifies also when it was checked already; an automatic
// check box toggles; then the dialog gets BN_CLICKED.
bool ClickControl(Window& control);
// An editable edit (not read-only): its text replaced, as typing over the
// whole of it would, with the caret after the text; then EN_CHANGE.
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
// A sheet's tab picked: page `index` made active, unless the active page
// refuses to let go (false then, as for no such page).
bool ShowPage(Window& sheet, int index);
// A sheet's IDOK, IDCANCEL, ID_APPLY_NOW or IDHELP pressed; false when the
// button is not there or disabled. A page may keep the sheet open.
bool PressSheetButton(Window& sheet, int button);
// A file dialog's name taken as the user typed it: the default extension
// added to a name without one, a relative name taken in the current folder,
// and a save dialog asks before an existing file is replaced (it stays open
// on No). False for an empty name.
bool ChooseFile(Window& dialog, const std::string& path);
// A full path the user chose in a dialog of the system, which has added the
// extension and asked before a replacement itself: taken as it is.
bool TakeFile(Window& dialog, const std::string& path);
bool CancelFile(Window& dialog);
// Enter in a dialog without a default button: its IDOK command, as an OK
// button's click gives it. False when no dialog object takes commands.
bool AcceptDialog(Window& dialog);
// Esc, or the close box: closes the window as cancelling it would: a dialog
// through its IDCANCEL command, a sheet as its Cancel button, a file dialog
// as cancelled, a message box with its Cancel or No answer, or OK when that
// is its only one.
void CancelWindow(Window& window);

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
