// Finds the sheet that another process (the control panel) shows, checks its
// caption and tabs, and cancels it as a user would:
//   control_panel_probe.exe [--open-from PANEL ITEM] CAPTION TAB...
//   control_panel_probe.exe --wait CAPTION
// With --open-from it first finds the window PANEL (the control panel's own),
// checks that its list shows ITEM, opens that item as Enter on it does, and
// closes PANEL at the end. With --wait it only waits for the sheet to show.
// Exit status 0 when the sheet came with exactly these tabs and closed on
// Cancel, 1 otherwise, said on stderr.
#include <windows.h>
// after windows.h, whose types it needs
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMilliseconds = 60000;
constexpr DWORD kStepMilliseconds = 100;

int Fail(const std::string& message) {
  std::fprintf(stderr, "control_panel_probe: %s\n", message.c_str());
  return 1;
}

HWND WaitForWindow(const char* windowClass, const char* caption) {
  for (DWORD waited = 0; waited < kWaitMilliseconds; waited += kStepMilliseconds) {
    HWND window = FindWindowA(windowClass, caption);
    if (window != nullptr && IsWindowVisible(window)) return window;
    Sleep(kStepMilliseconds);
  }
  return nullptr;
}

// A control's items live in the process that shows it: each request (a
// TCITEMA or LVITEMA) and its text buffer are placed there.
template <typename Item>
class RemoteItem {
 public:
  explicit RemoteItem(HWND control) {
    DWORD processId = 0;
    GetWindowThreadProcessId(control, &processId);
    Process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (Process != nullptr)
      Remote = static_cast<Block*>(
          VirtualAllocEx(Process, nullptr, sizeof(Block), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~RemoteItem() {
    if (Remote != nullptr) VirtualFreeEx(Process, Remote, 0, MEM_RELEASE);
    if (Process != nullptr) CloseHandle(Process);
  }
  RemoteItem(const RemoteItem&) = delete;
  RemoteItem& operator=(const RemoteItem&) = delete;

  // The texts of every item; false when they cannot be read.
  bool ReadTexts(HWND control, UINT countMessage, UINT textMessage, std::vector<std::string>& texts) {
    const LRESULT count = SendMessageA(control, countMessage, 0, 0);
    for (LRESULT index = 0; index < count; ++index) {
      Block local{};
      local.item.mask = TCIF_TEXT;
      local.item.pszText = Remote->text;
      local.item.cchTextMax = sizeof local.text;
      if (!Send(control, textMessage, index, local)) return false;
      local.text[sizeof local.text - 1] = '\0';
      texts.emplace_back(local.text);
    }
    return Remote != nullptr;
  }

  // Sets the state bits of one item.
  bool SetState(HWND control, UINT stateMessage, LRESULT index, UINT state) {
    Block local{};
    local.item.state = state;
    local.item.stateMask = state;
    return Send(control, stateMessage, index, local);
  }

 private:
  struct Block {
    Item item;
    char text[128];
  };

  bool Send(HWND control, UINT message, LRESULT index, Block& local) {
    return Remote != nullptr && WriteProcessMemory(Process, Remote, &local, sizeof local, nullptr) &&
           SendMessageA(control, message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(Remote)) &&
           ReadProcessMemory(Process, Remote, &local, sizeof local, nullptr);
  }

  HANDLE Process = nullptr;
  Block* Remote = nullptr;
};

std::string Listed(const std::vector<std::string>& texts) {
  std::string list;
  for (const std::string& text : texts) list += (list.empty() ? "\"" : ", \"") + text + "\"";
  return "(" + list + ")";
}

// Selects the item of the control panel's list and presses Enter on it.
int OpenFromPanel(HWND panel, const std::string& name) {
  HWND list = FindWindowExA(panel, nullptr, WC_LISTVIEWA, nullptr);
  if (list == nullptr) return Fail("the control panel has no list");
  RemoteItem<LVITEMA> remote(list);
  std::vector<std::string> listed;
  if (!remote.ReadTexts(list, LVM_GETITEMCOUNT, LVM_GETITEMTEXTA, listed))
    return Fail("the control panel's list cannot be read");
  LRESULT index = 0;
  while (index < static_cast<LRESULT>(listed.size()) && listed[index] != name) ++index;
  if (index == static_cast<LRESULT>(listed.size()))
    return Fail("the control panel lists no \"" + name + "\": " + Listed(listed));
  if (!remote.SetState(list, LVM_SETITEMSTATE, index, LVIS_SELECTED | LVIS_FOCUSED))
    return Fail("the control panel's item cannot be selected");
  PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
  return 0;
}

int CheckSheet(const char* caption, const std::vector<std::string>& wanted) {
  HWND sheet = WaitForWindow("#32770", caption);
  if (sheet == nullptr) return Fail(std::string("no window \"") + caption + "\" appeared");
  HWND tabs = FindWindowExA(sheet, nullptr, WC_TABCONTROLA, nullptr);
  std::vector<std::string> shown;
  if (tabs == nullptr || !RemoteItem<TCITEMA>(tabs).ReadTexts(tabs, TCM_GETITEMCOUNT, TCM_GETITEMA, shown))
    return Fail("the sheet's tabs cannot be read");
  if (shown != wanted) return Fail("expected tabs " + Listed(wanted) + ", found " + Listed(shown));

  HWND cancel = GetDlgItem(sheet, IDCANCEL);
  if (cancel == nullptr || !IsWindowEnabled(cancel)) return Fail("the sheet has no enabled Cancel button");
  PostMessageA(cancel, BM_CLICK, 0, 0);
  for (DWORD waited = 0; waited < kWaitMilliseconds; waited += kStepMilliseconds) {
    if (!IsWindow(sheet)) return 0;
    Sleep(kStepMilliseconds);
  }
  return Fail("the sheet stayed open after Cancel");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--wait")
    return WaitForWindow("#32770", argv[2]) != nullptr
               ? 0
               : Fail(std::string("no window \"") + argv[2] + "\" appeared");
  HWND panel = nullptr;
  int first = 1;
  if (argc > 3 && std::string(argv[1]) == "--open-from") {
    panel = WaitForWindow(nullptr, argv[2]);
    if (panel == nullptr) return Fail(std::string("no window \"") + argv[2] + "\" appeared");
    if (OpenFromPanel(panel, argv[3]) != 0) return 1;
    first = 4;
  }
  if (argc <= first)
    return Fail("usage: control_panel_probe [--open-from PANEL ITEM] CAPTION TAB... | --wait CAPTION");
  const int status = CheckSheet(argv[first], std::vector<std::string>(argv + first + 1, argv + argc));
  if (panel != nullptr) PostMessageA(panel, WM_CLOSE, 0, 0);
  return status;
}
