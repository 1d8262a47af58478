// What a Qt benchmark of the sheet starts with: the Qt front-end loaded and
// keskade.cpl opened, as keskade-control has them before it double-clicks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "framework/backend.h"
#include "framework/front_end.h"
#include "platform/library.h"
#include "tools/control_panel.h"

struct QtAppletHost {
  std::unique_ptr<FrontEndSession> frontEnd;
  platform::Library library;
  AppletEntry entry;
  std::string appletPath;

  // Loads the front-end and the applet at `appletPath`; false, with the
  // reason on standard error after `program`, when either cannot be.
  bool Start(char* program, const char* path) {
    appletPath = path;
    static int qtArgc = 1;
    static char* qtArgv[] = {program, nullptr};
    FrontEndError error;
    frontEnd = LoadFrontEnd("qt", qtArgc, qtArgv, FrontEndUse::Script, error);
    if (frontEnd == nullptr) {
      std::fprintf(stderr, "%s: %s\n", program, error.text.c_str());
      return false;
    }
    if (!library.Open(path)) {
      std::fprintf(stderr, "%s: cannot load %s: %s\n", program, path, library.Error().c_str());
      return false;
    }
    using CPlAppletFunction = int32_t (*)(void*, uint32_t, intptr_t, intptr_t);
    const auto cplApplet = reinterpret_cast<CPlAppletFunction>(library.Symbol("CPlApplet"));
    entry = [cplApplet](uint32_t message, intptr_t lParam1, intptr_t lParam2) {
      return cplApplet(nullptr, message, lParam1, lParam2);
    };
    return true;
  }

  // Runs `benchmarks` on the Qt front-end while the applet is told as
  // keskade-control tells it before a double-click, with the applet's data;
  // true when the applet started and they ran.
  bool Run(const std::function<bool(intptr_t appletData)>& benchmarks) {
    bool ran = false;
    InstallBackend(frontEnd->GetBackend());
    const int status = RunApplet(appletPath, entry, [&](intptr_t data) { ran = benchmarks(data); });
    InstallBackend(nullptr);
    return status == 0 && ran;
  }
};
