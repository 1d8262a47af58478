// The framework's windows: sheets, dialogs (property pages included), message
// boxes, file dialogs and the controls made from dialog templates, with the
// state the user and the code see (texts, check and enable states, combo
// entries and selection). A backend shows them; the headless one shows
// nothing and is driven by input that acts on these objects directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/combo_entries.h"
#include "framework/resources.h"
#include "framework/window_kind.h"

class CWnd;
class Window;

// Where the keyboard's focus is in a modal window: a control of the dialog
// or of the sheet's active page, one of the sheet's buttons, or the sheet's
// tab strip. The dialog manager (framework/dialog_manager.h) moves it and
// reports WindowChange::Focus on the modal window; a view reads it here.
struct WindowFocus {
  enum class Where { Nowhere, Control, SheetButton, Tabs };
  Where where = Where::Nowhere;
  Window* control = nullptr;  // Control
  int button = 0;             // SheetButton: IDOK, IDCANCEL or ID_APPLY_NOW

  friend bool operator==(const WindowFocus&, const WindowFocus&) = default;
};

// An edit's selected bytes of its text, [start, end); the caret is at end.
struct TextSelection {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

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

  // The state is read from the fields below and changed through these,
  // each of which reports what it changed to the backend (framework/
  // backend.h) and nothing when nothing changed.
  //
  // Replaces Text, wiping the old one: an edit's text may be a password.
  // The caret goes to the start, as a text set by code puts it.
  void SetText(std::string_view text);
  // Replaces `removed` bytes of Text from `at` (within it) by `inserted`,
  // leaving no copy of the old text behind: an edit changed as typing does,
  // with the caret after what was inserted.
  void ReplaceTextRange(std::size_t at, std::size_t removed, std::string_view inserted);
  void SetChecked(bool checked);
  // A control disabled while it has the focus passes the focus on.
  void SetEnabled(bool enabled);
  // A combo's selected entry; an index out of range clears it.
  void SetSelection(int index);
  // A combo's entries: appended, or in a sorted combo inserted in order,
  // answering the index; erased (false when out of range); cleared. The
  // selection moves with its entry, and goes with it.
  int AddEntry(std::string_view text);
  bool EraseEntry(int index);
  void ClearEntries();

  bool IsAutoRadio() const { return ::IsAutoRadio(Kind, Style); }
  bool IsGroupBox() const { return ::IsGroupBox(Kind, Style); }
  bool IsIcon() const { return ::IsIcon(Kind, Style); }
  bool IsMasked() const { return ::IsMasked(Kind, Style); }
  bool IsReadOnly() const { return ::IsReadOnly(Kind, Style); }
  bool IsSorted() const;  // a combo that sorts its entries

  WindowKind Kind;
  int Id;
  uint32_t Style;
  std::string Text;  // a top-level window's caption; a control's text
  bool Enabled;
  bool Checked = false;
  ComboEntries Entries;
  int Selection = -1;           // combo boxes; -1 for none
  TextSelection EditSelection;  // edits: within Text
  const DialogTemplate* Template = nullptr;
  Window* Parent = nullptr;
  std::vector<std::unique_ptr<Window>> Children;  // in template (tab) order
  // The framework object behind the window: the dialog, page, sheet, file
  // dialog, or the control member bound to it; null for none.
  CWnd* Object = nullptr;

  // Modal windows: the keyboard's focus.
  WindowFocus Focus;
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
