// The control-panel applets of the library: the generic applet with the
// control panel's defaults, the product's one applet, and the record and
// messages through which the control panel talks to them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/user32.h"

#ifdef _WIN32
#include <cpl.h>

// The SDK's packed record: pointer-sized lData and hIcon.
static_assert(sizeof(NEWCPLINFO) == (sizeof(void*) == 8 ? 252 : 244));
static_assert(offsetof(NEWCPLINFO, lData) == 12);
static_assert(offsetof(NEWCPLINFO, szName) == 12 + 2 * sizeof(void*));
#else
inline constexpr uint32_t CPL_INIT = 1;
inline constexpr uint32_t CPL_GETCOUNT = 2;
inline constexpr uint32_t CPL_INQUIRE = 3;
inline constexpr uint32_t CPL_SELECT = 4;
inline constexpr uint32_t CPL_DBLCLK = 5;
inline constexpr uint32_t CPL_STOP = 6;
inline constexpr uint32_t CPL_EXIT = 7;
inline constexpr uint32_t CPL_NEWINQUIRE = 8;
inline constexpr uint32_t CPL_STARTWPARMSA = 9;
inline constexpr uint32_t CPL_STARTWPARMSW = 10;

// The control panel's record, laid out as on 32-bit Windows whatever the
// pointer size here, with the icon as a handle number of the framework's.
#pragma pack(push, 1)
struct NEWCPLINFO {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwHelpContext;
  int32_t lData;
  HICON hIcon;
  char szName[32];
  char szInfo[64];
  char szHelpFile[128];
};
#pragma pack(pop)

static_assert(sizeof(HICON) == 4);
static_assert(sizeof(NEWCPLINFO) == 244);
static_assert(offsetof(NEWCPLINFO, dwFlags) == 4);
static_assert(offsetof(NEWCPLINFO, dwHelpContext) == 8);
static_assert(offsetof(NEWCPLINFO, lData) == 12);
static_assert(offsetof(NEWCPLINFO, hIcon) == 16);
static_assert(offsetof(NEWCPLINFO, szName) == 20);
static_assert(offsetof(NEWCPLINFO, szInfo) == 52);
static_assert(offsetof(NEWCPLINFO, szHelpFile) == 116);
#endif

// A control-panel applet. Constructing one makes it the applet that the
// library's entry dispatches to (AppletInstance).
class RawApplet {
 public:
  RawApplet();
  virtual ~RawApplet();
  RawApplet(const RawApplet&) = delete;
  RawApplet& operator=(const RawApplet&) = delete;

  virtual int32_t DblClk(HWND controlPanel, intptr_t lParam1, intptr_t lParam2);  // 0
  virtual int32_t Exit();                                                         // 0
  virtual int32_t GetCount();                                                     // 1
  virtual int32_t Init();                                                         // 1
  // Fills the record with the generic applet's name, description and the
  // stock application icon; 0.
  virtual int32_t NewInquire(intptr_t appletIndex, NEWCPLINFO* info);
  virtual int32_t Select(intptr_t lParam1, intptr_t lParam2);  // 1
  virtual int32_t Stop(intptr_t lParam1, intptr_t lParam2);    // 1
};

// The product's applet: its name, description and icon, and the
// configuration sheet on a double-click.
class ConfigApplet : public RawApplet {
 public:
  ~ConfigApplet() override;

  // Runs the configuration sheet when the settings name a key directory,
  // else says that they do not; 0 either way.
  int32_t DblClk(HWND controlPanel, intptr_t lParam1, intptr_t lParam2) override;
  int32_t NewInquire(intptr_t appletIndex, NEWCPLINFO* info) override;
};

// The applet constructed last; it stays set after the applet is destroyed.
extern RawApplet* AppletInstance;
