#include "framework/backends/qt/qt_automation.h"

#include "framework/front_end.h"

std::unique_ptr<Automation> MakeQtAutomation(LoadedFrontEnd&, unsigned,
                                             std::function<void(const std::string&)>) {
  return nullptr;
}
