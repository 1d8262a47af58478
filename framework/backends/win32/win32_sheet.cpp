#include <windows.h>
// after windows.h, whose types it needs
#include <commctrl.h>
#include <prsht.h>

#include <vector>

#include "framework/backends/win32/win32_backend.h"
#include "framework/backends/win32/win32_views.h"
#include "framework/user32.h"
#include "framework/user_input.h"
#include "framework/window.h"

namespace win32_views {

namespace {

// What the sheet's window procedure and its pages' dialog procedures need.
struct SheetState;

struct PageSlot {
  SheetState* sheet;
  int index;
  DialogBinding binding;  // its window set when comctl32 makes the page
};

struct SheetState {
  Win32Backend* backend;
  Window* window;
  const SheetModel* sheet;
  std::vector<PageSlot> pages;
};

constexpr UINT_PTR kSubclassId = 1;

INT_PTR CALLBACK PageProc(HWND native, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogBinding* binding = nullptr;
  if (message == WM_INITDIALOG) {
    PageSlot* slot = reinterpret_cast<PageSlot*>(reinterpret_cast<const PROPSHEETPAGEA*>(lParam)->lParam);
    // The core made the page's window before it had the page shown:
    // comctl32 makes a page only when told to show it.
    slot->binding.window = slot->sheet->sheet->tabs[slot->index].page;
    if (slot->binding.window == nullptr) return TRUE;  // nothing to show
    binding = &slot->binding;
  }
  // The page answers PSN_ notifications with the defaults, so comctl32 lets
  // every page go and come: which page shows is the core's to say.
  return HandleDialogMessage(native, message, wParam, lParam, binding);
}

int ButtonOfPress(WPARAM button) {
  switch (button) {
    case PSBTN_OK:
      return IDOK;
    case PSBTN_CANCEL:
      return IDCANCEL;
    case PSBTN_APPLYNOW:
      return ID_APPLY_NOW;
    case PSBTN_HELP:
      return IDHELP;
    default:
      return 0;
  }
}

bool IsSheetButton(int id) { return id == IDOK || id == IDCANCEL || id == ID_APPLY_NOW || id == IDHELP; }

// The sheet's input is the core's only while the sheet is the top window:
// a message sent to it while a dialog, box or file dialog is open above it
// would end it under that window.
bool IsTop(const SheetState& state) { return TopWindow() == state.window; }

void Press(SheetState& state, int button) {
  if (!IsTop(state)) return;
  PressSheetButton(*state.window, button);
  state.backend->AfterInput();
}

// A radio button counts whatever its WS_TABSTOP: the button control moves
// that bit with the check, and the mirror may have unchecked every button
// before it checks one.
bool IsTabStop(HWND control) {
  const LONG style = GetWindowLongA(control, GWL_STYLE);
  return (style & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE &&
         ((style & WS_TABSTOP) != 0 || IsRadioButton(control));
}

// The page's first tab stop, a radio group's at its checked button, as Tab
// enters it; null for none.
HWND FirstTabStop(HWND page) {
  HWND first = GetWindow(page, GW_CHILD);
  while (first != nullptr && !IsTabStop(first)) first = GetWindow(first, GW_HWNDNEXT);
  if (first == nullptr || !IsRadioButton(first)) return first;
  HWND button = first;
  do {
    if (SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED) return button;
    button = GetNextDlgGroupItem(page, button, FALSE);
  } while (button != nullptr && button != first);
  return first;
}

// The page shown takes the focus from the page it hid, or gives it to the
// tab strip when it has no tab stop: comctl32 leaves it in the hidden page,
// where the keyboard would act on what is no longer shown. The tab strip and
// the sheet's buttons keep it. After the core has shown the page, which has
// set its controls then.
void FocusShownPage(HWND native) {
  const HWND page = PropSheet_GetCurrentPageHwnd(native);
  const HWND focus = GetFocus();
  if (page == nullptr || (focus != nullptr && (GetParent(focus) == native || IsChild(page, focus)))) return;
  const HWND first = FirstTabStop(page);
  SendMessageA(native, WM_NEXTDLGCTL,
               reinterpret_cast<WPARAM>(first != nullptr ? first : PropSheet_GetTabControl(native)), TRUE);
}

void ActivatePage(SheetState& state, HWND native, int index) {
  if (!IsTop(state)) return;
  ShowPage(*state.window, index);
  FocusShownPage(native);
  state.backend->AfterInput();
}

// Takes the sheet's buttons, its close box and its page changes before
// comctl32 does, so that only the core's rules run.
LRESULT CALLBACK SheetProc(HWND native, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                           DWORD_PTR data) {
  SheetState& state = *reinterpret_cast<SheetState*>(data);
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && IsSheetButton(LOWORD(wParam))) {
        Press(state, LOWORD(wParam));
        return 0;
      }
      break;
    case PSM_PRESSBUTTON:
      if (const int button = ButtonOfPress(wParam); button != 0) Press(state, button);
      return 0;
    case PSM_APPLY:
      Press(state, ID_APPLY_NOW);
      return TRUE;
    case PSM_CHANGED:
    case PSM_UNCHANGED:
    case PSM_CANCELTOCLOSE:
      // The core's pages report their changes to the core, which keeps Apply
      // and the buttons; comctl32 would change them behind its back.
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) != SC_CLOSE) break;
      [[fallthrough]];
    case WM_CLOSE:
      Press(state, IDCANCEL);
      return 0;
    case PSM_SETCURSEL:
      // The front-end's own call shows what the core made active.
      if (state.backend->Mirroring()) break;
      if (lParam != 0) return FALSE;  // by page handle: not the core's way to name a page
      ActivatePage(state, native, static_cast<int>(wParam));
      return state.sheet->active == static_cast<int>(wParam);
    case PSM_SETCURSELID:
      // comctl32 would change the page by itself, without asking the page.
      for (int index = 0; index < static_cast<int>(state.sheet->tabs.size()); ++index) {
        if (state.sheet->tabs[index].templateId != static_cast<int>(lParam)) continue;
        ActivatePage(state, native, index);
        return state.sheet->active == index;
      }
      return FALSE;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom != PropSheet_GetTabControl(native) || header->code != TCN_SELCHANGE) break;
      // The tab control has moved its selection already: it goes back to the
      // core's page, and the core decides whether the page may change.
      const int wanted = TabCtrl_GetCurSel(header->hwndFrom);
      TabCtrl_SetCurSel(header->hwndFrom, state.sheet->active);
      ActivatePage(state, native, wanted);
      return 0;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(native, SheetProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(native, message, wParam, lParam);
}

// Home and End on the tab strip go to the first and the last page, as the
// system's tab control does on Windows; Wine's knows only the arrows.
bool TabStripKey(SheetState& state, HWND native, const MSG& message) {
  if (message.message != WM_KEYDOWN || message.hwnd != PropSheet_GetTabControl(native)) return false;
  if (message.wParam != VK_HOME && message.wParam != VK_END) return false;
  ActivatePage(state, native, message.wParam == VK_HOME ? 0 : static_cast<int>(state.sheet->tabs.size()) - 1);
  return true;
}

// Ctrl+Tab, Ctrl+PgDn and Ctrl+PgUp move between pages; comctl32 would
// move without asking the page, so the core does it.
bool PageKey(SheetState& state, HWND native, const MSG& message) {
  if (GetKeyState(VK_CONTROL) >= 0) return TabStripKey(state, native, message);
  if (message.message != WM_KEYDOWN) return false;
  if (message.hwnd != native && !IsChild(native, message.hwnd)) return false;
  int step = 0;
  if (message.wParam == VK_TAB) step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
  if (message.wParam == VK_NEXT) step = 1;
  if (message.wParam == VK_PRIOR) step = -1;
  if (step == 0) return false;
  const int count = static_cast<int>(state.sheet->tabs.size());
  ActivatePage(state, native, (state.sheet->active + step + count) % count);
  return true;
}

}  // namespace

void RunSheet(Win32Backend& backend, Window& window) {
  const SheetModel* sheet = window.Sheet;
  if (sheet == nullptr || sheet->tabs.empty()) {
    CancelWindow(window);
    return;
  }
  SheetState state{&backend, &window, sheet, {}};
  std::vector<PROPSHEETPAGEA> pages(sheet->tabs.size());
  state.pages.resize(pages.size());
  for (int index = 0; index < static_cast<int>(pages.size()); ++index) {
    const SheetTab& tab = sheet->tabs[index];
    state.pages[index] = {&state, index, {&backend, nullptr}};
    PROPSHEETPAGEA& native = pages[index];
    native = {};
    native.dwSize = sizeof(PROPSHEETPAGEA);
    native.dwFlags = PSP_USETITLE | (tab.hasHelp ? PSP_HASHELP : 0);
    native.hInstance = backend.Module();
    native.pszTemplate = MAKEINTRESOURCEA(tab.templateId);
    native.pszTitle = tab.caption.c_str();
    native.pfnDlgProc = PageProc;
    native.lParam = reinterpret_cast<LPARAM>(&state.pages[index]);
  }
  HWND owner = backend.TopNative();
  PROPSHEETHEADERA header = {};
  header.dwSize = sizeof(PROPSHEETHEADERA);
  header.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE | (sheet->hasHelp ? PSH_HASHELP : PSH_NOCONTEXTHELP);
  header.hwndParent = owner;
  header.hInstance = backend.Module();
  header.pszCaption = window.Text.c_str();
  header.nPages = static_cast<UINT>(pages.size());
  header.nStartPage = static_cast<UINT>(sheet->active);
  header.ppsp = pages.data();
  HWND native = reinterpret_cast<HWND>(PropertySheetA(&header));
  if (native == nullptr || native == reinterpret_cast<HWND>(-1)) {
    CancelWindow(window);
    return;
  }
  SetWindowSubclass(native, SheetProc, kSubclassId, reinterpret_cast<DWORD_PTR>(&state));
  backend.Bind(window, native);
  {
    Win32Backend::MirrorScope mirroring(backend);
    ShowApplyState(native, window);
  }
  backend.RunNativeLoop(window, native, owner, [&state, native](MSG& message) {
    return PageKey(state, native, message) || GroupArrowKey(native, message) ||
           PropSheet_IsDialogMessage(native, &message) != FALSE;
  });
}

void ShowActivePage(HWND native, const Window& sheet) {
  if (sheet.Sheet != nullptr) PropSheet_SetCurSel(native, nullptr, sheet.Sheet->active);
}

void ShowApplyState(HWND native, const Window& sheet) {
  if (sheet.Sheet == nullptr) return;
  const HWND apply = GetDlgItem(native, ID_APPLY_NOW);
  if (!sheet.Sheet->applyEnabled && GetFocus() == apply)
    SendMessageA(native, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(native, IDOK)), TRUE);
  EnableWindow(apply, sheet.Sheet->applyEnabled ? TRUE : FALSE);
}

}  // namespace win32_views
