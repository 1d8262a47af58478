// The widgets of the Qt front-end, one kind of window per file: each runs
// its core window until the core has ended it.
#pragma once

#include "framework/backends/qt/qt_dialog_units.h"

class QtBackend;
class QWidget;
class Window;

namespace qt_views {

// qt_sheet.cpp: the sheet, a dialog holding a tab widget ("sheetTabs") whose
// tab i is page i, and OK, Cancel and Apply.
void RunSheet(QtBackend& backend, Window& sheet);
// The core's active page (its controls made the first time it shows) and
// Apply state shown on the sheet's widget.
void ShowActivePage(QtBackend& backend, QWidget& native, const Window& sheet);
void ShowApplyState(QWidget& native, const Window& sheet);

// qt_dialog.cpp: a dialog from its template.
void RunDialog(QtBackend& backend, Window& dialog);
// Makes the controls of `dialog` (a dialog or a page) inside `parent` at
// their template places, binds them and the dialog, and shows the core's
// state on them; answers the units it placed them in.
DialogUnits MakeControls(QtBackend& backend, Window& dialog, QWidget& parent);

// qt_keyboard.cpp: the keys of `native`, the widget of sheet or dialog
// `modal`, go to the core's dialog manager, and mouse presses move its
// focus; the core's focus is shown, now and on every report (ShowFocus).
void TakeKeyboard(QtBackend& backend, Window& modal, QWidget& native);
void ShowFocus(QtBackend& backend, QWidget& native, const Window& modal);

// qt_message_box.cpp: a QMessageBox.
void RunMessageBox(QtBackend& backend, Window& box);

// qt_file_dialog.cpp: Qt's own QFileDialog.
void RunFileDialog(QtBackend& backend, Window& dialog);

}  // namespace qt_views
