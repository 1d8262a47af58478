// The seam between the framework's portable core and a front-end, which
// shows the core's windows and takes the user's input. The core's window
// objects are the one truth: a front-end makes native windows for them,
// mirrors every change the core reports, and turns what the user does into
// the core's input calls (framework/user_input.h). The host installs a
// backend before it opens a window; with none, modal windows end at once as
// cancelled.
#pragma once

class Window;

// What the core changed, reported after the change; a call that changes
// nothing reports nothing. Windows change before they open too (a dialog's
// OnInitDialog fills its controls, a sheet shows its first page): a
// front-end makes its native window from the core's state at Opened and
// mirrors the changes after it.
enum class WindowChange {
  Opened,      // a modal window is about to run its loop, its controls made
  Ended,       // a modal window has ended and is about to go
  PageShown,   // a sheet's active page is another (a page's window may be new)
  Text,        // a window's caption or a control's text
  Check,       // a button's check state
  Enable,      // a window's enable state
  Selection,   // a combo's selected entry
  ApplyState,  // the sheet's Apply button enabled or disabled
  Focus,       // the keyboard's focus moved in a modal window (Window::Focus)
};

// What the core did to a combo's entries, reported (EntriesChanged) with the
// index of the one entry concerned, so that a front-end makes the same one
// change to its list. The combo's Selection has moved with its entry when
// this is reported; the Selection change follows.
enum class EntryChange {
  Inserted,  // a new entry at the index; the entries from there on moved up one
  Erased,    // the entry at the index is gone; the entries after it moved down one
  Cleared,   // every entry is gone; the index is -1
};

class Backend {
 public:
  virtual ~Backend();
  // Runs until `window`, the top of the modal stack, is ended.
  virtual void RunModalLoop(Window& window) = 0;
  // `window` is the window changed: the control, the sheet for PageShown
  // and ApplyState, the modal window for Focus. A front-end without native windows ignores them.
  virtual void Changed(Window& window, WindowChange change);
  // `combo`'s entries changed: an Inserted entry's text is
  // *combo.Entries.At(index).
  virtual void EntriesChanged(Window& combo, EntryChange change, int index);
};

// Null removes the backend. The caller keeps ownership.
void InstallBackend(Backend* backend);
Backend* InstalledBackend();

// Both tell the installed backend, if any, of a change the core made.
void ReportChange(Window& window, WindowChange change);
void ReportEntriesChange(Window& combo, EntryChange change, int index);
