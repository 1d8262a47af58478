// The window, dialog and control style bits of the dialog templates, with
// their Windows values: one table, from which the builds without the
// system's headers take their constants and the resource generator the
// names a script may use.
#pragma once

// STYLE(NAME, VALUE) for every style name, masks included.
#define KESKADE_WINDOW_STYLES(STYLE)      \
  STYLE(WS_OVERLAPPED, 0x00000000)        \
  STYLE(WS_POPUP, 0x80000000)             \
  STYLE(WS_CHILD, 0x40000000)             \
  STYLE(WS_MINIMIZE, 0x20000000)          \
  STYLE(WS_VISIBLE, 0x10000000)           \
  STYLE(WS_DISABLED, 0x08000000)          \
  STYLE(WS_CLIPSIBLINGS, 0x04000000)      \
  STYLE(WS_CLIPCHILDREN, 0x02000000)      \
  STYLE(WS_MAXIMIZE, 0x01000000)          \
  STYLE(WS_CAPTION, 0x00C00000)           \
  STYLE(WS_BORDER, 0x00800000)            \
  STYLE(WS_DLGFRAME, 0x00400000)          \
  STYLE(WS_VSCROLL, 0x00200000)           \
  STYLE(WS_HSCROLL, 0x00100000)           \
  STYLE(WS_SYSMENU, 0x00080000)           \
  STYLE(WS_THICKFRAME, 0x00040000)        \
  STYLE(WS_GROUP, 0x00020000)             \
  STYLE(WS_TABSTOP, 0x00010000)           \
  STYLE(WS_MINIMIZEBOX, 0x00020000)       \
  STYLE(WS_MAXIMIZEBOX, 0x00010000)       \
  STYLE(WS_EX_DLGMODALFRAME, 0x00000001)  \
  STYLE(WS_EX_NOPARENTNOTIFY, 0x00000004) \
  STYLE(WS_EX_TOPMOST, 0x00000008)        \
  STYLE(WS_EX_ACCEPTFILES, 0x00000010)    \
  STYLE(WS_EX_TRANSPARENT, 0x00000020)    \
  STYLE(WS_EX_TOOLWINDOW, 0x00000080)     \
  STYLE(WS_EX_WINDOWEDGE, 0x00000100)     \
  STYLE(WS_EX_CLIENTEDGE, 0x00000200)     \
  STYLE(WS_EX_CONTEXTHELP, 0x00000400)    \
  STYLE(WS_EX_RIGHT, 0x00001000)          \
  STYLE(WS_EX_LEFT, 0x00000000)           \
  STYLE(WS_EX_RTLREADING, 0x00002000)     \
  STYLE(WS_EX_LEFTSCROLLBAR, 0x00004000)  \
  STYLE(WS_EX_CONTROLPARENT, 0x00010000)  \
  STYLE(WS_EX_STATICEDGE, 0x00020000)     \
  STYLE(WS_EX_APPWINDOW, 0x00040000)      \
  STYLE(DS_ABSALIGN, 0x0001)              \
  STYLE(DS_SYSMODAL, 0x0002)              \
  STYLE(DS_3DLOOK, 0x0004)                \
  STYLE(DS_FIXEDSYS, 0x0008)              \
  STYLE(DS_NOFAILCREATE, 0x0010)          \
  STYLE(DS_LOCALEDIT, 0x0020)             \
  STYLE(DS_SETFONT, 0x0040)               \
  STYLE(DS_MODALFRAME, 0x0080)            \
  STYLE(DS_NOIDLEMSG, 0x0100)             \
  STYLE(DS_SETFOREGROUND, 0x0200)         \
  STYLE(DS_CONTROL, 0x0400)               \
  STYLE(DS_CENTER, 0x0800)                \
  STYLE(DS_CENTERMOUSE, 0x1000)           \
  STYLE(DS_CONTEXTHELP, 0x2000)           \
  STYLE(DS_SHELLFONT, 0x0048)             \
  STYLE(BS_PUSHBUTTON, 0x0000)            \
  STYLE(BS_DEFPUSHBUTTON, 0x0001)         \
  STYLE(BS_CHECKBOX, 0x0002)              \
  STYLE(BS_AUTOCHECKBOX, 0x0003)          \
  STYLE(BS_RADIOBUTTON, 0x0004)           \
  STYLE(BS_3STATE, 0x0005)                \
  STYLE(BS_AUTO3STATE, 0x0006)            \
  STYLE(BS_GROUPBOX, 0x0007)              \
  STYLE(BS_AUTORADIOBUTTON, 0x0009)       \
  STYLE(BS_OWNERDRAW, 0x000B)             \
  STYLE(BS_LEFTTEXT, 0x0020)              \
  STYLE(BS_RIGHTBUTTON, 0x0020)           \
  STYLE(BS_TEXT, 0x0000)                  \
  STYLE(BS_ICON, 0x0040)                  \
  STYLE(BS_BITMAP, 0x0080)                \
  STYLE(BS_LEFT, 0x0100)                  \
  STYLE(BS_RIGHT, 0x0200)                 \
  STYLE(BS_CENTER, 0x0300)                \
  STYLE(BS_TOP, 0x0400)                   \
  STYLE(BS_BOTTOM, 0x0800)                \
  STYLE(BS_VCENTER, 0x0C00)               \
  STYLE(BS_PUSHLIKE, 0x1000)              \
  STYLE(BS_MULTILINE, 0x2000)             \
  STYLE(BS_NOTIFY, 0x4000)                \
  STYLE(BS_FLAT, 0x8000)                  \
  STYLE(BS_TYPEMASK, 0x000F)              \
  STYLE(SS_LEFT, 0x0000)                  \
  STYLE(SS_CENTER, 0x0001)                \
  STYLE(SS_RIGHT, 0x0002)                 \
  STYLE(SS_ICON, 0x0003)                  \
  STYLE(SS_BLACKRECT, 0x0004)             \
  STYLE(SS_GRAYRECT, 0x0005)              \
  STYLE(SS_WHITERECT, 0x0006)             \
  STYLE(SS_BLACKFRAME, 0x0007)            \
  STYLE(SS_GRAYFRAME, 0x0008)             \
  STYLE(SS_WHITEFRAME, 0x0009)            \
  STYLE(SS_SIMPLE, 0x000B)                \
  STYLE(SS_LEFTNOWORDWRAP, 0x000C)        \
  STYLE(SS_OWNERDRAW, 0x000D)             \
  STYLE(SS_BITMAP, 0x000E)                \
  STYLE(SS_ETCHEDHORZ, 0x0010)            \
  STYLE(SS_ETCHEDVERT, 0x0011)            \
  STYLE(SS_ETCHEDFRAME, 0x0012)           \
  STYLE(SS_REALSIZECONTROL, 0x0040)       \
  STYLE(SS_NOPREFIX, 0x0080)              \
  STYLE(SS_NOTIFY, 0x0100)                \
  STYLE(SS_CENTERIMAGE, 0x0200)           \
  STYLE(SS_RIGHTJUST, 0x0400)             \
  STYLE(SS_REALSIZEIMAGE, 0x0800)         \
  STYLE(SS_SUNKEN, 0x1000)                \
  STYLE(SS_ENDELLIPSIS, 0x4000)           \
  STYLE(SS_PATHELLIPSIS, 0x8000)          \
  STYLE(SS_WORDELLIPSIS, 0xC000)          \
  STYLE(SS_TYPEMASK, 0x001F)              \
  STYLE(ES_LEFT, 0x0000)                  \
  STYLE(ES_CENTER, 0x0001)                \
  STYLE(ES_RIGHT, 0x0002)                 \
  STYLE(ES_MULTILINE, 0x0004)             \
  STYLE(ES_UPPERCASE, 0x0008)             \
  STYLE(ES_LOWERCASE, 0x0010)             \
  STYLE(ES_PASSWORD, 0x0020)              \
  STYLE(ES_AUTOVSCROLL, 0x0040)           \
  STYLE(ES_AUTOHSCROLL, 0x0080)           \
  STYLE(ES_NOHIDESEL, 0x0100)             \
  STYLE(ES_OEMCONVERT, 0x0400)            \
  STYLE(ES_READONLY, 0x0800)              \
  STYLE(ES_WANTRETURN, 0x1000)            \
  STYLE(ES_NUMBER, 0x2000)                \
  STYLE(CBS_SIMPLE, 0x0001)               \
  STYLE(CBS_DROPDOWN, 0x0002)             \
  STYLE(CBS_DROPDOWNLIST, 0x0003)         \
  STYLE(CBS_OWNERDRAWFIXED, 0x0010)       \
  STYLE(CBS_OWNERDRAWVARIABLE, 0x0020)    \
  STYLE(CBS_AUTOHSCROLL, 0x0040)          \
  STYLE(CBS_OEMCONVERT, 0x0080)           \
  STYLE(CBS_SORT, 0x0100)                 \
  STYLE(CBS_HASSTRINGS, 0x0200)           \
  STYLE(CBS_NOINTEGRALHEIGHT, 0x0400)     \
  STYLE(CBS_DISABLENOSCROLL, 0x0800)      \
  STYLE(CBS_UPPERCASE, 0x2000)            \
  STYLE(CBS_LOWERCASE, 0x4000)

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>

#define KESKADE_STYLE_CONSTANT(name, value) inline constexpr uint32_t name = value;
KESKADE_WINDOW_STYLES(KESKADE_STYLE_CONSTANT)
#undef KESKADE_STYLE_CONSTANT
#endif
