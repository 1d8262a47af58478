// What a scenario, a test or the console does to the windows a front-end
// shows, and reads back from them, as a user would. Each front-end
// implements it against its own windows (beside the front-end), so that a
// scenario checks what the user sees there: the headless one against the
// core's objects, the Win32 one through window messages alone, the Qt one
// through the widgets. The rules of what a user may do (a disabled control
// cannot be clicked, a Yes/No box has no OK) are the driver's, checked on
// what Top() shows before it acts.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/key_press.h"
#include "framework/secret_text.h"
#include "framework/window_kind.h"

// A control as shown: `style` carries the template's style bits (button type,
// group box, icon, password and read-only edits, sorted combos).
struct ShownControl {
  int id = 0;
  WindowKind kind = WindowKind::Static;
  uint32_t style = 0;
  SecretText text;  // a masked edit's text too, wiped when it goes; a combo's is empty
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> entries;  // a combo's list, in order
  int selection = -1;                // a combo's selected entry; -1 for none

  bool IsCheckable() const { return ::IsCheckable(kind, style); }
  bool IsGroupBox() const { return ::IsGroupBox(kind, style); }
  bool IsIcon() const { return ::IsIcon(kind, style); }
  bool IsMasked() const { return ::IsMasked(kind, style); }
  bool IsReadOnly() const { return ::IsReadOnly(kind, style); }
  // A combo's selected entry; null for none.
  const std::string* SelectedEntry() const {
    return selection >= 0 && selection < static_cast<int>(entries.size()) ? &entries[selection] : nullptr;
  }
};

// The focus of the top window as shown.
struct ShownFocus {
  enum class Where { Nowhere, Control, Tabs };
  Where where = Where::Nowhere;
  int id = 0;  // a Control's id: of the dialog, of the sheet's active page, or the sheet's 1, 2, 12321
};

// The top window as shown.
struct ShownWindow {
  WindowKind kind = WindowKind::Dialog;  // Sheet, Dialog, Box or FileDialog
  std::string caption;

  // A sheet: its tabs, the active one, its buttons.
  std::vector<std::string> tabs;
  int activeTab = -1;
  bool applyEnabled = false;
  bool hasHelp = false;
  // A dialog, or the sheet's active page (none before it shows one).
  std::string pageCaption;
  std::vector<ShownControl> controls;  // in tab order
  ShownFocus focus;

  // A message box: its text and its MB_ flags, as far as they can be seen:
  // a native box shows its buttons and icon but not, say, MB_SETFOREGROUND,
  // so checks compare only the bits in boxFlagsShown.
  std::string message;
  uint32_t boxFlags = 0;
  uint32_t boxFlagsShown = ~0u;

  // A file dialog.
  bool openDialog = false;
  std::string suggestedName;
  std::string defaultExtension;
  std::string filter;
  uint32_t fileFlags = 0;

  const ShownControl* Control(int id) const {
    for (const ShownControl& control : controls)
      if (control.id == id) return &control;
    return nullptr;
  }
};

class Automation {
 public:
  virtual ~Automation() = default;

  // The newest open modal window, as shown; none when no window is open.
  virtual std::optional<ShownWindow> Top() = 0;

  // Each acts on the top window (control ids of the top dialog or of the
  // sheet's active page) and returns once the input has been handled: when
  // it opened a modal window, once that window is open.
  virtual void Click(int id) = 0;
  virtual void Type(int id, const SecretText& text) = 0;
  virtual void Select(int id, int index) = 0;
  virtual void ShowTab(int index) = 0;            // the active page may refuse to let go
  virtual void PressSheetButton(int button) = 0;  // IDOK, IDCANCEL or ID_APPLY_NOW
  virtual void AnswerBox(int answer) = 0;         // IDOK, IDYES or IDNO
  // The path typed into the dialog's name field and taken; null cancels.
  virtual void AnswerFileDialog(const SecretText* path) = 0;
  virtual void PressEscape() = 0;
  // A key pressed at the focus of the top window, as the keyboard would.
  virtual void PressKey(const KeyPress& key) = 0;
};

// What the native automations read back alike from what their windows show.
//
// A follow-up that handled input posts (a modal window it opened, a loop
// told to end) comes after the first marker a driver posts behind the input;
// a second marker waits for it too.
inline constexpr int kSettleMarkerRounds = 2;

// The markers a driver posts to the windows' thread behind its input and
// waits for. They are numbered, so that one that arrives late, after a wait
// that gave up on it, is not taken for a later one.
class SettleMarkers {
 public:
  // `post` hands marker N to the windows' thread, which calls Arrived(N)
  // when it gets there; it is called under the lock.
  explicit SettleMarkers(std::function<void(uint64_t marker)> post) : post_(std::move(post)) {}

  // Posts a marker and waits until it has arrived; `task`, if any, runs on
  // the windows' thread as it arrives. False when it did not arrive within
  // `patienceMs`: then the task is taken back and never runs.
  bool Wait(unsigned patienceMs, const std::function<void()>* task = nullptr);
  // kSettleMarkerRounds markers one after the other; false at the first
  // that does not arrive in time.
  bool WaitRounds(unsigned patienceMs);
  // On the windows' thread: marker `marker` has arrived. The task runs
  // under the lock, so that a wait that gives up on its marker and takes the
  // task back finds it either done or never to be run.
  void Arrived(uint64_t marker);

 private:
  std::function<void(uint64_t)> post_;
  uint64_t posted_ = 0;
  uint64_t arrived_ = 0;
  // What runs when marker taskMarker_ arrives; null for nothing.
  const std::function<void()>* task_ = nullptr;
  uint64_t taskMarker_ = 0;
  std::mutex lock_;
  std::condition_variable arrival_;
};

// A file type as a file dialog lists it, "Key Backup (*.kkb)": its patterns,
// between the last parentheses; empty for none.
std::string ShownPatterns(std::string_view fileType);
// The extension a name without one gets: the first pattern's, when it names
// one ("*.kkb"; not "*.*" or "*"). Patterns are separated by ';' or ' '.
std::string PatternExtension(std::string_view patterns);
// The MB_ type of the framework's boxes whose buttons give these answers
// (IDOK, IDCANCEL, IDYES, IDNO), in any order; none for no such type.
std::optional<uint32_t> BoxTypeShowing(std::vector<int> answers);

// The name a file dialog suggested: what its name field held when the
// dialog was first read. After a question that sent the user back, the field
// holds what the user typed, not a suggestion.
class FirstSuggestion {
 public:
  // `readField` is called for a dialog not read before.
  const std::string& Of(const void* dialog, const std::function<std::string()>& readField);
  // The dialog read last has gone: another may come at its address.
  void Forget() { dialog_ = nullptr; }

 private:
  const void* dialog_ = nullptr;
  std::string name_;
};
