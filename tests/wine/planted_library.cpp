// A library planted beside a program under the name of a system library
// (NETAPI32.DLL, bcrypt.dll). As it loads it writes NAME.loaded beside
// itself, holding the path of the program that loaded it. It exports what
// the applet looks up in or imports from those libraries, and each export
// fails, so that a program that took it still runs on.
#include <windows.h>

namespace {

constexpr char kMarkerSuffix[] = ".loaded";
constexpr LONG kNotSupported = static_cast<LONG>(0xC00000BB);  // STATUS_NOT_SUPPORTED

void WriteMarker(HINSTANCE self) {
  char marker[MAX_PATH + sizeof kMarkerSuffix];
  const DWORD length = GetModuleFileNameA(self, marker, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  lstrcpyA(marker + length, kMarkerSuffix);
  char program[MAX_PATH];
  const DWORD programLength = GetModuleFileNameA(nullptr, program, sizeof program);
  const HANDLE file =
      CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, program, programLength, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) WriteMarker(self);
  return TRUE;
}

__declspec(dllexport) DWORD WINAPI NetStatisticsGet(LPWSTR, LPWSTR, DWORD, DWORD, LPBYTE*) {
  return ERROR_NOT_SUPPORTED;
}
__declspec(dllexport) DWORD WINAPI NetApiBufferSize(LPVOID, LPDWORD) { return ERROR_NOT_SUPPORTED; }
__declspec(dllexport) DWORD WINAPI NetApiBufferFree(LPVOID) { return ERROR_NOT_SUPPORTED; }
__declspec(dllexport) LONG WINAPI BCryptGenRandom(void*, unsigned char*, ULONG, ULONG) {
  return kNotSupported;
}

}  // extern "C"
