// The Qt front-end as the framework loads it (framework/front_end.h): a
// QApplication on the thread that starts it, the backend that shows the
// core's windows as widgets, and the markers by which a driver on another
// thread knows that what it posted has been handled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/automation.h"
#include "framework/backends/qt/qt_backend.h"
#include "framework/front_end.h"

class QApplication;

class QtFrontEnd final : public FrontEndSession {
 public:
  // Null with `error` said when Qt cannot start. `argc` and `argv` must
  // outlive the front-end.
  // Without a display, a script's windows are drawn on Qt's offscreen
  // platform.
  static std::unique_ptr<QtFrontEnd> Start(int& argc, char** argv, FrontEndUse use, FrontEndError& error);
  ~QtFrontEnd() override;
  QtFrontEnd(const QtFrontEnd&) = delete;
  QtFrontEnd& operator=(const QtFrontEnd&) = delete;

  Backend* GetBackend() override { return &backend_; }
  std::unique_ptr<Automation> MakeAutomation(unsigned patienceMs,
                                             std::function<void(const std::string&)> stalled) override;
  void Post(std::function<void()> task) override;
  bool Settle(unsigned patienceMs) override;
  void RunEvents() override;
  void Quit() override;

 private:
  QtFrontEnd(std::string runtimeFolder, int& argc, char** argv);
  void PostMarker(uint64_t marker);

  // The folder made for XDG_RUNTIME_DIR where there was none, removed at the
  // end; empty when the environment had one.
  std::string runtimeFolder_;
  std::unique_ptr<QApplication> application_;
  QtBackend backend_;
  SettleMarkers markers_;
};

// The library's entry (framework/front_end.h's FrontEndEntry), its one
// exported symbol.
extern "C" __attribute__((visibility("default"))) FrontEndSession* KeskadeStartFrontEnd(int& argc,
                                                                                        char** argv,
                                                                                        FrontEndUse use,
                                                                                        FrontEndError& error);
