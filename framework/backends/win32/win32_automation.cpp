#include "framework/backends/win32/win32_automation.h"

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/user32.h"
#include "platform/wipe.h"

namespace {

constexpr const char* kNoInputHandled = "the windows handled no input in time";

// Ids of the common dialogs' controls: the file dialogs' name field (a combo
// with an edit in the explorer-style dialog, an edit in the older one) and
// file-type list.
constexpr int kNameCombo = 0x47c;
constexpr int kNameEdit = 0x480;
constexpr int kFileTypes = 0x470;
// A message box's text.
constexpr int kBoxText = 0xFFFF;

// Bytes read from a window, which may be a password edit's.
class WipedBuffer {
 public:
  explicit WipedBuffer(std::size_t size) : bytes_(size, '\0') {}
  ~WipedBuffer() { platform::Wipe(bytes_); }
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  char* Data() { return bytes_.data(); }

 private:
  std::string bytes_;
};

bool HasClass(HWND window, const char* name) {
  char found[64];
  return GetClassNameA(window, found, sizeof found) > 0 && lstrcmpiA(found, name) == 0;
}

uint32_t StyleOf(HWND window) { return static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)); }

std::optional<WindowKind> ControlKind(HWND window) {
  static constexpr std::pair<const char*, WindowKind> kClasses[] = {
      {"Button", WindowKind::Button},
      {"Static", WindowKind::Static},
      {"Edit", WindowKind::Edit},
      {"ComboBox", WindowKind::ComboBox},
  };
  for (const auto& [name, kind] : kClasses)
    if (HasClass(window, name)) return kind;
  return std::nullopt;
}

// The direct children, in tab order: a dialog makes its controls in the
// template's order, which the window list keeps.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

bool IsIconStatic(HWND window) { return (StyleOf(window) & SS_TYPEMASK) == SS_ICON; }

// The box's text is a static of its own id, beside an icon and buttons.
bool IsMessageBox(HWND dialog) {
  bool hasText = false;
  for (const HWND child : Children(dialog)) {
    const std::optional<WindowKind> kind = ControlKind(child);
    if (kind == WindowKind::Static && !IsIconStatic(child) && (GetDlgCtrlID(child) & 0xFFFF) == kBoxText)
      hasText = true;
    else if (kind != WindowKind::Button && !(kind == WindowKind::Static && IsIconStatic(child)))
      return false;
  }
  return hasText;
}

BOOL CALLBACK FindEdit(HWND window, LPARAM found) {
  if (!HasClass(window, "Edit")) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The edit a file dialog's name goes into; null when `dialog` is none.
HWND FileNameField(HWND dialog) {
  if (const HWND combo = GetDlgItem(dialog, kNameCombo)) {
    if (HasClass(combo, "Edit")) return combo;
    HWND edit = nullptr;
    EnumChildWindows(combo, FindEdit, reinterpret_cast<LPARAM>(&edit));
    if (edit != nullptr) return edit;
  }
  const HWND edit = GetDlgItem(dialog, kNameEdit);
  return edit != nullptr && HasClass(edit, "Edit") ? edit : nullptr;
}

struct ModalSearch {
  DWORD process;
  bool hiddenToo;
  HWND found = nullptr;
};

// A modal window is enabled while the windows that own it are disabled; the
// window list runs from the top of the Z order down.
BOOL CALLBACK FindModal(HWND window, LPARAM context) {
  ModalSearch& search = *reinterpret_cast<ModalSearch*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search.process || !(search.hiddenToo || IsWindowVisible(window)) ||
      !IsWindowEnabled(window) || !HasClass(window, "#32770"))
    return TRUE;
  for (HWND owner = GetWindow(window, GW_OWNER); owner != nullptr; owner = GetWindow(owner, GW_OWNER))
    if (IsWindowEnabled(owner)) return TRUE;
  search.found = window;
  return FALSE;
}

// The buttons the system's box shows for each MB_ type that the framework's
// boxes do not have, in order of their ids.
struct BoxButtons {
  uint32_t type;
  std::vector<int> buttons;
};

const BoxButtons kSystemBoxTypes[] = {
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
    {MB_RETRYCANCEL, {IDCANCEL, IDRETRY}},
    {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
};

constexpr int kAnyBoxButton[] = {IDOK,  IDCANCEL, IDABORT,    IDRETRY,   IDIGNORE,
                                 IDYES, IDNO,     IDTRYAGAIN, IDCONTINUE};

// The system's icons as the box shows them: shared, so the same handle.
uint32_t IconFlag(HICON shown) {
  static const std::pair<const char*, uint32_t> kIcons[] = {
      {IDI_HAND, MB_ICONHAND},
      {IDI_QUESTION, MB_ICONQUESTION},
      {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
      {IDI_ASTERISK, MB_ICONASTERISK},
  };
  for (const auto& [icon, flag] : kIcons)
    if (shown != nullptr && shown == LoadIconA(nullptr, icon)) return flag;
  return 0;
}

// The modifiers a key is pressed with.
enum Modifier : unsigned { kShift = 1, kControl = 2, kAlt = 4 };

struct KeyMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The messages a key press queues at the focus, and the modifiers held
// meanwhile.
struct KeyStrokes {
  unsigned modifiers = 0;
  std::vector<KeyMessage> messages;
};

// A key message's data: one stroke, its scan code, whether it is one of the
// extended keys (the arrows and the block above them), whether Alt is held,
// and for a release that the key was down and goes up.
LPARAM KeyData(UINT virtualKey, bool extended, bool alt, bool release) {
  const UINT scanCode = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
  return static_cast<LPARAM>(1u | scanCode << 16 | (extended ? 1u << 24 : 0u) | (alt ? 1u << 29 : 0u) |
                             (release ? 3u << 30 : 0u));
}

// Down and up: the loop's TranslateMessage makes the character a key such
// as Space types.
KeyStrokes Stroke(UINT virtualKey, unsigned modifiers = 0, bool extended = false) {
  return {modifiers,
          {{WM_KEYDOWN, virtualKey, KeyData(virtualKey, extended, false, false)},
           {WM_KEYUP, virtualKey, KeyData(virtualKey, extended, false, true)}}};
}

// A character goes as the character message alone, which is what the dialog
// manager and an edit act on: it needs no key of the keyboard's layout.
// Alt with a letter is the system character of the letter as typed, in
// lower case.
KeyStrokes StrokesOf(const KeyPress& key) {
  using Name = KeyPress::Name;
  const auto character = static_cast<unsigned char>(key.character);
  switch (key.name) {
    case Name::Enter:
      return Stroke(VK_RETURN);
    case Name::Escape:
      return Stroke(VK_ESCAPE);
    case Name::Tab:
      return Stroke(VK_TAB);
    case Name::ShiftTab:
      return Stroke(VK_TAB, kShift);
    case Name::Space:
      return Stroke(VK_SPACE);
    case Name::Up:
      return Stroke(VK_UP, 0, true);
    case Name::Down:
      return Stroke(VK_DOWN, 0, true);
    case Name::Left:
      return Stroke(VK_LEFT, 0, true);
    case Name::Right:
      return Stroke(VK_RIGHT, 0, true);
    case Name::Home:
      return Stroke(VK_HOME, 0, true);
    case Name::End:
      return Stroke(VK_END, 0, true);
    case Name::CtrlTab:
      return Stroke(VK_TAB, kControl);
    case Name::CtrlShiftTab:
      return Stroke(VK_TAB, kControl | kShift);
    case Name::CtrlPageDown:
      return Stroke(VK_NEXT, kControl, true);
    case Name::CtrlPageUp:
      return Stroke(VK_PRIOR, kControl, true);
    case Name::Alt:
      return {kAlt,
              {{WM_SYSCHAR, static_cast<WPARAM>(std::tolower(character)),
                KeyData(static_cast<UINT>(character), false, true, false)}}};
    case Name::Character:
      return {0, {{WM_CHAR, character, 1}}};
  }
  return {};
}

// Held in the calling thread's keyboard state, where GetKeyState reads it.
void HoldModifiers(unsigned modifiers) {
  BYTE state[256];
  GetKeyboardState(state);
  const auto hold = [&state](std::initializer_list<int> keys, bool down) {
    for (const int key : keys) state[key] = down ? 0x80 : 0;
  };
  hold({VK_SHIFT, VK_LSHIFT}, (modifiers & kShift) != 0);
  hold({VK_CONTROL, VK_LCONTROL}, (modifiers & kControl) != 0);
  hold({VK_MENU, VK_LMENU}, (modifiers & kAlt) != 0);
  SetKeyboardState(state);
}

// What follows runs on the windows' thread, where a message sent to a
// window is a call.

// A window's text, in a buffer that is wiped.
void ReadText(HWND window, SecretText& text) {
  const LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return;
  WipedBuffer buffer(static_cast<std::size_t>(length) + 1);
  const LRESULT got = SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(length) + 1,
                                   reinterpret_cast<LPARAM>(buffer.Data()));
  if (got > 0) text.Append(std::string_view(buffer.Data(), static_cast<std::size_t>(std::min(got, length))));
}

std::string PlainText(HWND window) {
  SecretText text;
  ReadText(window, text);
  return text.String();
}

// A combo's entries and selection (-1 for none).
struct ComboState {
  std::vector<std::string> entries;
  int selection = -1;
};

ComboState ReadCombo(HWND combo) {
  ComboState state;
  const auto count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    std::string entry(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(std::strlen(entry.c_str()));
    state.entries.push_back(std::move(entry));
  }
  const auto selection = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  state.selection = selection >= 0 && selection < count ? selection : -1;
  return state;
}

// The caption and controls of a dialog or page.
void ReadControls(HWND dialog, ShownWindow& shown) {
  shown.pageCaption = PlainText(dialog);
  for (const HWND child : Children(dialog)) {
    const std::optional<WindowKind> kind = ControlKind(child);
    if (!kind) continue;
    ShownControl control;
    control.id = GetDlgCtrlID(child);
    control.kind = *kind;
    control.style = StyleOf(child);
    control.enabled = IsWindowEnabled(child) != FALSE;
    if (*kind == WindowKind::Button) control.checked = SendMessageA(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (*kind == WindowKind::ComboBox) {
      ComboState combo = ReadCombo(child);
      control.entries = std::move(combo.entries);
      control.selection = combo.selection;
    } else {
      ReadText(child, control.text);
    }
    shown.controls.push_back(std::move(control));
  }
}

HWND SheetTabs(HWND top) {
  return top != nullptr ? FindWindowExA(top, nullptr, WC_TABCONTROLA, nullptr) : nullptr;
}

// The top dialog, or the sheet's active page; null for none.
HWND ControlsWindow(HWND top) {
  if (SheetTabs(top) == nullptr) return top;
  return reinterpret_cast<HWND>(SendMessageA(top, PSM_GETCURRENTPAGEHWND, 0, 0));
}

void ReadSheet(HWND sheet, HWND tabs, ShownWindow& shown) {
  shown.kind = WindowKind::Sheet;
  const LRESULT count = SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    shown.tabs.emplace_back(text, strnlen(text, sizeof text));
  }
  shown.activeTab = static_cast<int>(SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
  const HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
  shown.applyEnabled = apply != nullptr && IsWindowEnabled(apply);
  const HWND help = GetDlgItem(sheet, IDHELP);
  shown.hasHelp = help != nullptr && IsWindowVisible(help);
  if (const HWND page = ControlsWindow(sheet)) ReadControls(page, shown);
}

void ReadMessageBox(HWND box, ShownWindow& shown) {
  shown.kind = WindowKind::Box;
  shown.boxFlagsShown = MB_TYPEMASK | MB_ICONMASK;
  std::vector<int> buttons;
  for (const HWND child : Children(box)) {
    const int id = GetDlgCtrlID(child);
    if (!IsWindowVisible(child)) continue;
    if (!HasClass(child, "Static"))
      buttons.push_back(id);
    else if (IsIconStatic(child))
      shown.boxFlags |= IconFlag(reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0)));
    else if ((id & 0xFFFF) == kBoxText)
      shown.message = PlainText(child);
  }
  std::erase_if(buttons, [](int id) {
    return std::find(std::begin(kAnyBoxButton), std::end(kAnyBoxButton), id) == std::end(kAnyBoxButton);
  });
  if (const std::optional<uint32_t> type = BoxTypeShowing(buttons)) {
    shown.boxFlags |= *type;
    return;
  }
  std::sort(buttons.begin(), buttons.end());
  for (const BoxButtons& type : kSystemBoxTypes)
    if (type.buttons == buttons) {
      shown.boxFlags |= type.type;
      return;
    }
  // Buttons of no MB_ type show none.
  shown.boxFlagsShown = MB_ICONMASK;
}

// The thread's focus, as the control of `top` or of its page that holds it
// (a combo's edit is the combo's), or the sheet's tab strip.
ShownFocus FocusIn(HWND top) {
  const HWND tabs = SheetTabs(top);
  const HWND controls = ControlsWindow(top);
  for (HWND window = GetFocus(); window != nullptr && window != top; window = GetParent(window)) {
    if (window == tabs) return {ShownFocus::Where::Tabs, 0};
    if (window == controls) break;
    const HWND parent = GetParent(window);
    if (parent == top && HasClass(window, "#32770")) break;  // a page not shown
    if (parent == controls || parent == top) return {ShownFocus::Where::Control, GetDlgCtrlID(window)};
  }
  return {};
}

}  // namespace

Win32Automation::Win32Automation(HWND marker, DWORD patienceMs,
                                 std::function<void(const std::string&)> stalled)
    : markers_([marker](uint64_t number) {
        PostMessageA(marker, kMarkerMessage, static_cast<WPARAM>(number), 0);
      }),
      patience_(patienceMs),
      stalled_(std::move(stalled)) {}

void Win32Automation::Marked(WPARAM marker) { markers_.Arrived(marker); }

// A modal dialog shows itself once its thread has nothing left to handle,
// so one that is open may not be visible yet after the markers: then the
// markers go on until it is.
void Win32Automation::Settle() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_);
  if (!markers_.WaitRounds(patience_)) stalled_(kNoInputHandled);
  while (ModalWindow(false) != ModalWindow(true)) {
    if (std::chrono::steady_clock::now() > deadline) stalled_("a window was not shown in time");
    WaitForMarker();
  }
}

void Win32Automation::WaitForMarker(const std::function<void()>* task) {
  if (!markers_.Wait(patience_, task)) stalled_(kNoInputHandled);
}

LRESULT Win32Automation::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, patience_, &result) == 0 &&
      GetLastError() == ERROR_TIMEOUT)
    stalled_("a window did not answer in time");
  return static_cast<LRESULT>(result);
}

// A null window would post to this thread's own queue.
void Win32Automation::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr) PostMessageA(window, message, wParam, lParam);
}

// Posted, not sent: a sent click would return only when the window it opens
// has closed.
void Win32Automation::PostClick(HWND button) {
  Post(button, BM_CLICK, 0, 0);
  Settle();
}

HWND Win32Automation::ModalWindow(bool hiddenToo) const {
  ModalSearch search{GetCurrentProcessId(), hiddenToo};
  EnumWindows(FindModal, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND Win32Automation::Control(int id) {
  HWND control = nullptr;
  const std::function<void()> find = [&] {
    if (const HWND dialog = ControlsWindow(TopWindow())) control = GetDlgItem(dialog, id);
  };
  WaitForMarker(&find);
  return control;
}

void Win32Automation::ReadFileDialog(HWND dialog, HWND nameField, ShownWindow& shown) {
  shown.kind = WindowKind::FileDialog;
  std::string okText = PlainText(GetDlgItem(dialog, IDOK));
  std::erase(okText, '&');
  shown.openDialog = lstrcmpiA(okText.c_str(), "Save") != 0;
  // The name its field held when it first showed: after a question that sent
  // the user back, the field holds what the user typed, not a suggestion.
  shown.suggestedName = fileDialogSuggestion_.Of(dialog, [nameField] { return PlainText(nameField); });
  const HWND types = GetDlgItem(dialog, kFileTypes);
  if (types == nullptr) return;
  const ComboState fileTypes = ReadCombo(types);
  for (const std::string& fileType : fileTypes.entries)
    shown.filter += fileType + '|' + ShownPatterns(fileType) + '|';
  shown.filter += '|';
  if (fileTypes.selection >= 0)
    shown.defaultExtension = PatternExtension(ShownPatterns(fileTypes.entries[fileTypes.selection]));
}

// One request, on the windows' thread: read from another thread, every
// message would be a round trip through the system.
std::optional<ShownWindow> Win32Automation::Top() {
  std::optional<ShownWindow> shown;
  const std::function<void()> read = [&] {
    const HWND top = TopWindow();
    if (top == nullptr) return;
    shown.emplace();
    shown->caption = PlainText(top);
    if (const HWND tabs = SheetTabs(top)) {
      ReadSheet(top, tabs, *shown);
    } else if (const HWND nameField = FileNameField(top)) {
      ReadFileDialog(top, nameField, *shown);
    } else if (IsMessageBox(top)) {
      ReadMessageBox(top, *shown);
    } else {
      shown->kind = WindowKind::Dialog;
      ReadControls(top, *shown);
    }
    shown->focus = FocusIn(top);
  };
  WaitForMarker(&read);
  return shown;
}

void Win32Automation::Click(int id) { PostClick(Control(id)); }

// Typed over the whole text, as a person would: the caret stands after it,
// where WM_SETTEXT would leave it at the start. The edit tells its dialog of
// the new text (EN_CHANGE) while it takes it.
void Win32Automation::Type(int id, const SecretText& text) {
  const HWND edit = Control(id);
  Send(edit, EM_SETSEL, 0, -1);
  Send(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.String().c_str()));
  Settle();
}

// Setting the selection notifies no one; the user's pick would.
void Win32Automation::Select(int id, int index) {
  const HWND combo = Control(id);
  if (combo == nullptr) return;
  Send(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  Post(GetParent(combo), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  Settle();
}

// A click on the tab, so that the page may refuse to let go as it would for
// the user.
void Win32Automation::ShowTab(int index) {
  const HWND tabs = FindWindowExA(TopWindow(), nullptr, WC_TABCONTROLA, nullptr);
  RECT item = {};
  if (tabs == nullptr ||
      !Send(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
    return;
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  Post(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  Post(tabs, WM_LBUTTONUP, 0, at);
  Settle();
}

void Win32Automation::PressSheetButton(int button) { PostClick(GetDlgItem(TopWindow(), button)); }

void Win32Automation::AnswerBox(int answer) { PostClick(GetDlgItem(TopWindow(), answer)); }

// A path joined with slashes, as a scenario may give it, goes in with the
// backslashes the dialog wants: it refuses a slash as a name's character.
void Win32Automation::AnswerFileDialog(const SecretText* path) {
  const HWND dialog = TopWindow();
  if (path != nullptr) {
    SecretText typed;
    typed.Reserve(path->Size());
    for (const char c : path->View()) typed.Append(c == '/' ? '\\' : c);
    Send(FileNameField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.String().c_str()));
  }
  PostClick(GetDlgItem(dialog, path != nullptr ? IDOK : IDCANCEL));
}

void Win32Automation::PressEscape() { PressKey(KeyPress{KeyPress::Name::Escape}); }

// The key's messages are posted to the focus from the windows' thread, with
// its modifiers held in that thread's keyboard state for the dialog manager
// to see, and let go once the messages have been handled.
void Win32Automation::PressKey(const KeyPress& key) {
  const KeyStrokes strokes = StrokesOf(key);
  const std::function<void()> press = [&] {
    const HWND top = TopWindow();
    if (top == nullptr) return;
    const HWND focus = GetFocus();
    const HWND target = focus != nullptr && IsChild(top, focus) ? focus : top;
    HoldModifiers(strokes.modifiers);
    for (const KeyMessage& message : strokes.messages)
      PostMessageA(target, message.message, message.wParam, message.lParam);
  };
  WaitForMarker(&press);
  Settle();
  if (strokes.modifiers == 0) return;
  const std::function<void()> release = [] { HoldModifiers(0); };
  WaitForMarker(&release);
}
