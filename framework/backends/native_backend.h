// The half that every front-end with native windows shares: which view runs
// which kind of window, which of the core's changes a native window shows
// and how it is told, the guard that keeps the mirror's own settings from
// coming back as input, and the modal windows' frames. A toolkit supplies
// its primitives as the virtuals below; `Native` is its handle of a native
// window (a widget, an HWND), a pointer that this half only stores.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "framework/backend.h"
#include "framework/user_input.h"
#include "framework/window.h"

// `Loop` is what the toolkit keeps to leave a modal window's loop; void when
// it needs nothing of its own.
template <class Native, class Loop = void>
class NativeBackend : public Backend {
 public:
  void RunModalLoop(Window& window) final {
    switch (window.Kind) {
      case WindowKind::Sheet:
        RunSheet(window);
        break;
      case WindowKind::Dialog:
        RunDialog(window);
        break;
      case WindowKind::Box:
        RunMessageBox(window);
        break;
      case WindowKind::FileDialog:
        RunFileDialog(window);
        break;
      default:
        CancelWindow(window);
        break;
    }
  }

  void Changed(Window& window, WindowChange change) final {
    const Native native = NativeOf(window);
    if (native == nullptr || IsTypedText(window, change)) return;
    MirrorScope mirroring(*this);
    switch (change) {
      case WindowChange::PageShown:
        ShowActivePage(native, window);
        break;
      case WindowChange::ApplyState:
        ShowApplyState(native, window);
        break;
      case WindowChange::Focus:
        ShowFocus(native, window);
        break;
      default:
        Mirror(native, window, change);
        break;
    }
  }

  // A list keeps its selection with its entry as the core does, and the
  // core's Selection change follows when it moved.
  void EntriesChanged(Window& combo, EntryChange change, int index) final {
    const Native native = NativeOf(combo);
    if (native == nullptr || combo.Kind != WindowKind::ComboBox) return;
    MirrorScope mirroring(*this);
    switch (change) {
      case EntryChange::Inserted:
        InsertEntry(native, combo, index);
        break;
      case EntryChange::Erased:
        EraseEntry(native, combo, index);
        break;
      case EntryChange::Cleared:
        ClearEntries(native, combo);
        break;
    }
  }

  // True while the native windows are being set to the core's state: what
  // they report meanwhile is not the user's.
  bool Mirroring() const { return mirroring_ > 0; }

  class MirrorScope {
   public:
    explicit MirrorScope(NativeBackend& backend) : backend_(backend) { ++backend_.mirroring_; }
    ~MirrorScope() { --backend_.mirroring_; }
    MirrorScope(const MirrorScope&) = delete;
    MirrorScope& operator=(const MirrorScope&) = delete;

   private:
    NativeBackend& backend_;
  };

  // What the views share.
  //
  // The native window of the newest open modal window, which owns the next
  // one; null for none.
  Native TopNative() const { return frames_.empty() ? nullptr : frames_.back().native; }
  void Bind(Window& window, Native native) { natives_[&window] = native; }
  // Forgets the native windows of `window` and of all it holds.
  void Unbind(const Window& window) {
    for (const auto& child : window.Children) Unbind(*child);
    natives_.erase(&window);
  }
  bool IsBound(const Window& window) const { return natives_.count(&window) != 0; }
  // The native window bound to `window`, and the window bound to `native`;
  // null for none.
  Native NativeOf(const Window& window) const {
    const auto found = natives_.find(&window);
    return found != natives_.end() ? found->second : nullptr;
  }
  Window* BoundWindow(Native native) const {
    for (const auto& [window, bound] : natives_)
      if (bound == native) return const_cast<Window*>(window);
    return nullptr;
  }
  // Copies all of the core's state of `window` onto its bound native window.
  void MirrorAll(const Window& window) {
    const Native native = NativeOf(window);
    if (native == nullptr) return;
    MirrorScope mirroring(*this);
    for (WindowChange change : {WindowChange::Text, WindowChange::Check, WindowChange::Enable})
      Mirror(native, window, change);
    if (window.Kind != WindowKind::ComboBox) return;
    ClearEntries(native, window);
    for (int index = 0; index < window.Entries.Count(); ++index) InsertEntry(native, window, index);
    SetSelection(native, window);
  }
  // Called after input reached the core: the loops of the modal windows it
  // ended are left.
  void AfterInput() {
    for (const Frame& frame : frames_)
      if (frame.window->Ended) LeaveLoop(frame);
  }

 protected:
  // An open modal window shown as `native`, whose loop `loop` runs.
  struct Frame {
    Window* window;
    Native native;
    Loop* loop;
  };
  // Around the loop of the modal window `window`: the pop unbinds it.
  void PushFrame(Window& window, Native native, Loop* loop) { frames_.push_back({&window, native, loop}); }
  void PopFrame() {
    const Window& window = *frames_.back().window;
    frames_.pop_back();
    Unbind(window);
  }

  // Hands what the user typed into `edit` to the core (TypeText); answers
  // whether the core took it.
  bool HandTypedText(Window& edit, const std::string& text) {
    typing_ = {&edit, &text};
    const bool taken = TypeText(edit, text);
    typing_ = {};
    return taken;
  }

  // The toolkit's primitives. Each view runs its core window until the core
  // has ended it.
  virtual void RunSheet(Window& sheet) = 0;
  virtual void RunDialog(Window& dialog) = 0;
  virtual void RunMessageBox(Window& box) = 0;
  virtual void RunFileDialog(Window& dialog) = 0;
  // A sheet's active page (its controls made the first time it shows) and
  // Apply state.
  virtual void ShowActivePage(Native sheetNative, const Window& sheet) = 0;
  virtual void ShowApplyState(Native sheetNative, const Window& sheet) = 0;
  // A window's caption or a control's text: neither an icon's nor a combo's.
  virtual void SetText(Native native, const Window& window) = 0;
  virtual void SetCheck(Native button, const Window& window) = 0;
  virtual void SetEnabled(Native native, const Window& window) = 0;
  // A combo's list: its selection, and one change to its entries.
  virtual void SetSelection(Native combo, const Window& window) = 0;
  virtual void InsertEntry(Native combo, const Window& window, int index) = 0;
  virtual void EraseEntry(Native combo, const Window& window, int index) = 0;
  virtual void ClearEntries(Native combo, const Window& window) = 0;
  // The focus of a sheet or dialog (Window::Focus), and an edit's selection
  // when the focus is on one.
  virtual void ShowFocus(Native modalNative, const Window& modal) = 0;
  // Leaves the loop of `frame`, whose window the core has ended.
  virtual void LeaveLoop(const Frame& frame) = 0;

 private:
  // Sets one native window to what the core holds for it. An icon's text
  // names its resource and a list combo shows its selection.
  void Mirror(Native native, const Window& window, WindowChange change) {
    switch (change) {
      case WindowChange::Text:
        if (!window.IsIcon() && window.Kind != WindowKind::ComboBox) SetText(native, window);
        break;
      case WindowChange::Check:
        if (window.Kind == WindowKind::Button) SetCheck(native, window);
        break;
      case WindowChange::Enable:
        SetEnabled(native, window);
        break;
      case WindowChange::Selection:
        if (window.Kind == WindowKind::ComboBox) SetSelection(native, window);
        break;
      default:
        break;
    }
  }

  // The core's notice of the text being handed to it: the edit shows it
  // already, and setting it again would move the caret.
  bool IsTypedText(const Window& window, WindowChange change) const {
    return change == WindowChange::Text && typing_.edit == &window && window.Text == *typing_.text;
  }

  struct Typing {
    const Window* edit = nullptr;
    const std::string* text = nullptr;
  };

  int mirroring_ = 0;
  Typing typing_;
  std::vector<Frame> frames_;
  std::unordered_map<const Window*, Native> natives_;
};
