#include "framework/backends/qt/qt_front_end.h"

#include <QApplication>
#include <QMetaObject>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/automation.h"
#include "framework/backends/qt/qt_automation.h"
#include "framework/backends/qt/qt_windows_look.h"
#include "platform/library.h"

namespace {

bool HasEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Qt wants a private runtime folder, which root's environment often lacks:
// one is made under TMPDIR. Empty when there is one already or none can be
// made (Qt then warns and goes on).
std::string MakeRuntimeFolder() {
  if (HasEnvironment("XDG_RUNTIME_DIR")) return {};
  const std::string base = HasEnvironment("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::vector<char> folder(base.begin(), base.end());
  const std::string name = "/keskade-runtime-XXXXXX";
  folder.insert(folder.end(), name.begin(), name.end());
  folder.push_back('\0');
  if (mkdtemp(folder.data()) == nullptr) return {};  // made with mode 0700
  setenv("XDG_RUNTIME_DIR", folder.data(), 1);
  return folder.data();
}

// Qt draws on X through xcb unless QT_QPA_PLATFORM names another platform
// (before the options that follow a colon).
bool DrawsOnX() {
  if (!HasEnvironment("QT_QPA_PLATFORM")) return true;
  const std::string_view platform = std::getenv("QT_QPA_PLATFORM");
  return platform.substr(0, platform.find(':')) == "xcb";
}

// False when libxcb, which Qt's xcb platform is built on, cannot connect to
// `display`; true also when libxcb is not there to ask, and Qt tries.
bool CanReachXDisplay(const char* display) {
  platform::Library xcb;
  if (!xcb.Open("libxcb.so.1")) return true;
  using Connect = void* (*)(const char* display, int* screen);
  using HasError = int (*)(void* connection);
  using Disconnect = void (*)(void* connection);
  const auto connect = reinterpret_cast<Connect>(xcb.Symbol("xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(xcb.Symbol("xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(xcb.Symbol("xcb_disconnect"));
  if (connect == nullptr || hasError == nullptr || disconnect == nullptr) return true;
  void* connection = connect(display, nullptr);
  const bool reached = connection != nullptr && hasError(connection) == 0;
  disconnect(connection);
  return reached;
}

}  // namespace

std::unique_ptr<QtFrontEnd> QtFrontEnd::Start(int& argc, char** argv, FrontEndUse use, FrontEndError& error) {
  // Without a platform to draw on, or with an X display that is not there,
  // Qt ends the process rather than fail.
  if (!HasEnvironment("QT_QPA_PLATFORM") && !HasEnvironment("DISPLAY") &&
      !HasEnvironment("WAYLAND_DISPLAY")) {
    if (use == FrontEndUse::Person) {
      error = {"the Qt windows need a display: DISPLAY and WAYLAND_DISPLAY are unset", true};
      return nullptr;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  if (DrawsOnX() && HasEnvironment("DISPLAY") && !CanReachXDisplay(std::getenv("DISPLAY"))) {
    error = {"Qt cannot start: the display " + std::string(std::getenv("DISPLAY")) + " cannot be reached",
             true};
    return nullptr;
  }
  if (QCoreApplication::instance() != nullptr) {
    error = {"Qt cannot start: the process has an application already"};
    return nullptr;
  }
  return std::unique_ptr<QtFrontEnd>(new QtFrontEnd(MakeRuntimeFolder(), argc, argv));
}

QtFrontEnd::QtFrontEnd(std::string runtimeFolder, int& argc, char** argv)
    : runtimeFolder_(std::move(runtimeFolder)),
      application_(std::make_unique<QApplication>(argc, argv)),
      markers_([this](uint64_t marker) { PostMarker(marker); }) {
  // The host ends the events with Quit(); the last window closing, say a
  // box before the next one opens, is no end.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallWindowsLook();
}

QtFrontEnd::~QtFrontEnd() {
  if (InstalledBackend() == &backend_) InstallBackend(nullptr);
  application_.reset();
  if (!runtimeFolder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(runtimeFolder_, ignored);
    unsetenv("XDG_RUNTIME_DIR");
  }
}

std::unique_ptr<Automation> QtFrontEnd::MakeAutomation(unsigned patienceMs,
                                                       std::function<void(const std::string&)> stalled) {
  return MakeQtAutomation(*this, patienceMs, std::move(stalled));
}

void QtFrontEnd::Post(std::function<void()> task) {
  QMetaObject::invokeMethod(
      application_.get(),
      [this, task = std::move(task)] {
        task();
        backend_.AfterInput();
      },
      Qt::QueuedConnection);
}

bool QtFrontEnd::Settle(unsigned patienceMs) { return markers_.WaitRounds(patienceMs); }

// A marker counts one round of events after it is handled: a loop that an
// event of its round ends (a window answered) returns only after that round,
// and the code after the loop runs before the next.
void QtFrontEnd::PostMarker(uint64_t marker) {
  Post([this, marker] {
    QMetaObject::invokeMethod(
        application_.get(), [this, marker] { markers_.Arrived(marker); }, Qt::QueuedConnection);
  });
}

void QtFrontEnd::RunEvents() { application_->exec(); }

// exit() rather than quit(), which first asks the windows to close: a
// modal window's loop ends and cancels it instead.
void QtFrontEnd::Quit() {
  Post([] { QCoreApplication::exit(0); });
}

FrontEndSession* KeskadeStartFrontEnd(int& argc, char** argv, FrontEndUse use, FrontEndError& error) {
  return QtFrontEnd::Start(argc, argv, use, error).release();
}
