// The Qt front-end's backend: the core's sheets, dialogs, message boxes and
// file dialogs shown as Qt widgets. It mirrors what the core reports and
// turns what the user does to the widgets into the core's input calls; the
// rules stay in the core.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/backends/mirrored_backend.h"

class QComboBox;
class QEventLoop;
class QLineEdit;
class QString;
class QWidget;
class Window;

class QtBackend : public MirroredBackend {
 public:
  void RunModalLoop(Window& window) override;
  void Changed(Window& window, WindowChange change) override;
  void EntriesChanged(Window& combo, EntryChange change, int index) override;

  // What the views (qt_sheet.cpp, qt_dialog.cpp, ...) share.
  //
  // The widget of the newest open modal window, which owns the next one;
  // null for none.
  QWidget* TopNative() const;
  // Shows `native` application-modal and runs a loop of its own until the
  // core has ended `window`, then unbinds the window and destroys `native`.
  void RunNativeLoop(Window& window, QWidget* native);
  void Bind(Window& window, QWidget& native);
  bool IsBound(const Window& window) const { return natives_.count(&window) != 0; }
  // The widget bound to `window`, and the window bound to `native`; null for none.
  QWidget* NativeOf(const Window& window) const;
  Window* BoundWindow(const QWidget& native) const;
  // Copies all of the core's state of `window` onto its bound widget.
  void MirrorAll(const Window& window);

  // The user's input, from the widgets' signals; each is ignored while the
  // widgets are being set to the core's state.
  void Clicked(Window& control);
  void Typed(Window& edit, QWidget& native, const QString& text);
  void Activated(Window& combo, QComboBox& native, int index);
  // Called after input reached the core: the loops of the modal windows it
  // ended return.
  void AfterInput();

 private:
  struct Frame {
    Window* window;
    QWidget* native;
    QEventLoop* loop;
  };
  void Unbind(const Window& window);

  std::vector<Frame> frames_;
  std::unordered_map<const Window*, QWidget*> natives_;
};

// Texts between the core's code page and Qt's UTF-16.
QString ToQt(std::string_view text);
// Overwrites a text that may hold a password where it is the text's own; a
// buffer still shared is another string's, which keeps it.
void WipeText(QString& text);
