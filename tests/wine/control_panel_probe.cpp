// Finds the sheet that another process (the control panel) shows, checks its
// caption and tabs, and cancels it as a user would:
//   control_panel_probe.exe CAPTION TAB...
// Exit status 0 when the sheet came with exactly these tabs and closed on
// Cancel, 1 otherwise, said on stderr.
#include <windows.h>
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

HWND WaitForWindow(const char* caption) {
  for (DWORD waited = 0; waited < kWaitMilliseconds; waited += kStepMilliseconds) {
    HWND window = FindWindowA("#32770", caption);
    if (window != nullptr && IsWindowVisible(window)) return window;
    Sleep(kStepMilliseconds);
  }
  return nullptr;
}

// A tab's text lives in the other process: the request and its buffer are
// placed there.
struct RemoteTabItem {
  TCITEMA item;
  char text[128];
};

bool ReadTabTexts(HWND tabs, std::vector<std::string>& texts) {
  DWORD processId = 0;
  GetWindowThreadProcessId(tabs, &processId);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
  if (process == nullptr) return false;
  auto* remote = static_cast<RemoteTabItem*>(
      VirtualAllocEx(process, nullptr, sizeof(RemoteTabItem), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  bool read = remote != nullptr;
  const LRESULT count = SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0);
  for (LRESULT index = 0; read && index < count; ++index) {
    RemoteTabItem local{};
    local.item.mask = TCIF_TEXT;
    local.item.pszText = remote->text;
    local.item.cchTextMax = sizeof local.text;
    read = WriteProcessMemory(process, remote, &local, sizeof local, nullptr) &&
           SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote)) &&
           ReadProcessMemory(process, remote, &local, sizeof local, nullptr);
    local.text[sizeof local.text - 1] = '\0';
    if (read) texts.emplace_back(local.text);
  }
  if (remote != nullptr) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return read;
}

std::string Listed(const std::vector<std::string>& texts) {
  std::string list;
  for (const std::string& text : texts) list += (list.empty() ? "\"" : ", \"") + text + "\"";
  return "(" + list + ")";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: control_panel_probe CAPTION TAB...");
  HWND sheet = WaitForWindow(argv[1]);
  if (sheet == nullptr) return Fail(std::string("no window \"") + argv[1] + "\" appeared");
  HWND tabs = FindWindowExA(sheet, nullptr, WC_TABCONTROLA, nullptr);
  std::vector<std::string> shown;
  if (tabs == nullptr || !ReadTabTexts(tabs, shown)) return Fail("the sheet's tabs cannot be read");
  const std::vector<std::string> wanted(argv + 2, argv + argc);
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
