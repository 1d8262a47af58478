// The framework's windows: sheets, dialogs (property pages included), message
// boxes, file dialogs and the controls made from dialog templates, with the
// state the user and the code see (texts, check and enable states, combo
// entries and selection). A backend shows them; the headless one shows
// nothing and is driven by input that acts on these objects directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/combo_entries.h"
#include "framework/resources.h"

class CWnd;

// Box: a message box.
enum class WindowKind { Sheet, Dialog, Box, FileDialog, Button, Static, Edit, ComboBox };

class Window {
 public:
  Window(WindowKind kind, int id, uint32_t style, std::string text);
  // Detaches the object bound to the window, wipes its text and destroys
  // the children.
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // A dialog or page from its template, with a child for every control.
  static std::unique_ptr<Window> FromTemplate(const DialogTemplate& dialog);

  // The first child with this id, or null.
  Window* Child(int id) const;
  Window* AddChild(std::unique_ptr<Window> child);

  // Replaces Text, wiping the old one: an edit's text may be a password.
  void SetText(std::string_view text);

  bool IsAutoRadio() const;
  bool IsGroupBox() const;
  bool IsIcon() const;
  bool IsMasked() const;    // a password edit
  bool IsReadOnly() const;  // a read-only edit
  bool IsSorted() const;    // a combo that sorts its entries

  WindowKind Kind;
  int Id;
  uint32_t Style;
  std::string Text;  // a top-level window's caption; a control's text (set with SetText)
  bool Enabled;
  bool Checked = false;
  ComboEntries Entries;
  int Selection = -1;  // combo boxes; -1 for none
  const DialogTemplate* Template = nullptr;
  Window* Parent = nullptr;
  std::vector<std::unique_ptr<Window>> Children;  // in template (tab) order
  // The framework object behind the window: the dialog, page, sheet, file
  // dialog, or the control member bound to it; null for none.
  CWnd* Object = nullptr;

  // Modal windows: set by EndModal.
  bool Ended = false;
  int Result = 0;

  // Message boxes: the message (Text is the caption) and the MB_ flags.
  std::string Message;
  uint32_t BoxFlags = 0;
};

// The open modal windows, oldest first; the last is the top window.
const std::vector<Window*>& ModalWindows();
Window* TopWindow();

// Pushes `window` on the modal stack, lets the installed backend run its
// loop until the window is ended, pops it and answers its result. With no
// backend the window ends at once as cancelled, which is said on stderr.
int RunModal(Window& window);
void EndModal(Window& window, int result);
// Closes the window as cancelling it would: a dialog through its IDCANCEL
// command, a sheet as its Cancel button, a file dialog as cancelled, a
// message box with its Cancel or No answer, or OK when that is its only one.
void CancelWindow(Window& window);
