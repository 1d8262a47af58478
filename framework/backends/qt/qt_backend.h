// The Qt front-end's backend: the core's sheets, dialogs, message boxes and
// file dialogs shown as Qt widgets. It mirrors what the core reports and
// turns what the user does to the widgets into the core's input calls; the
// rules stay in the core.
#pragma once

#include <string_view>

#include "framework/backends/native_backend.h"

class QComboBox;
class QEventLoop;
class QString;
class QWidget;
class Window;

class QtBackend : public NativeBackend<QWidget*, QEventLoop> {
 public:
  // What the views (qt_sheet.cpp, qt_dialog.cpp, ...) share.
  //
  // Shows `native` application-modal and runs a loop of its own until the
  // core has ended `window`, then unbinds the window and destroys `native`.
  void RunNativeLoop(Window& window, QWidget* native);

  // The user's input, from the widgets' signals; each is ignored while the
  // widgets are being set to the core's state.
  void Clicked(Window& control);
  void Typed(Window& edit, QWidget& native, const QString& text);
  void Activated(Window& combo, QComboBox& native, int index);

 private:
  void RunSheet(Window& sheet) override;
  void RunDialog(Window& dialog) override;
  void RunMessageBox(Window& box) override;
  void RunFileDialog(Window& dialog) override;
  void ShowActivePage(QWidget* sheetNative, const Window& sheet) override;
  void ShowApplyState(QWidget* sheetNative, const Window& sheet) override;
  void SetText(QWidget* native, const Window& window) override;
  void SetCheck(QWidget* button, const Window& window) override;
  void SetEnabled(QWidget* native, const Window& window) override;
  void SetSelection(QWidget* combo, const Window& window) override;
  void InsertEntry(QWidget* combo, const Window& window, int index) override;
  void EraseEntry(QWidget* combo, const Window& window, int index) override;
  void ClearEntries(QWidget* combo, const Window& window) override;
  void ShowFocus(QWidget* modalNative, const Window& modal) override;
  void LeaveLoop(const Frame& frame) override;
};

// Texts between the core's code page and Qt's UTF-16.
QString ToQt(std::string_view text);
// Overwrites a text that may hold a password where it is the text's own; a
// buffer still shared is another string's, which keeps it.
void WipeText(QString& text);
