// The part of the Windows user-interface API that the applet calls directly:
// message boxes, icons, their flags and answers, the ids of the buttons of
// dialogs and sheets, and the handle types. On Windows these are the
// system's own (but for the sheet's Apply); elsewhere the framework provides
// them.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>

#include "framework/resources.h"

class Window;

typedef int BOOL;
typedef unsigned int UINT;
typedef Window* HWND;                     // the framework's windows (framework/window.h)
typedef uint32_t HICON;                   // a handle number of the framework's; 0 for none
typedef const ResourceModule* HINSTANCE;  // a module is its resource tables
#define TRUE 1
#define FALSE 0

#define MAKEINTRESOURCEA(id) \
  (reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<uint16_t>(id))))
#define IS_INTRESOURCE(name) ((reinterpret_cast<uintptr_t>(name) >> 16) == 0)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONMASK = 0xF0;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;

// An icon of `module` by resource number, or with a null module one of the
// system's stock icons (IDI_APPLICATION). Loading the same icon again gives
// the same handle; 0 when there is no such icon.
HICON LoadIconA(HINSTANCE module, const char* name);

// What a handle stands for: the module it came from (null for a stock icon),
// the resource number, and the picture (null for a stock icon).
struct LoadedIcon {
  HINSTANCE module;
  int id;
  const IconResource* resource;
};
const LoadedIcon* FindLoadedIcon(HICON icon);

// The framework's message box (RunMessageBox, framework/message_box.h).
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags);
#endif

// A sheet's Apply button; windows.h has no name for it.
inline constexpr int ID_APPLY_NOW = 0x3021;
