#include "framework/automation.h"

#include <algorithm>
#include <chrono>

#include "framework/message_box_buttons.h"
#include "framework/user32.h"

bool SettleMarkers::Wait(unsigned patienceMs, const std::function<void()>* task) {
  std::unique_lock<std::mutex> hold(lock_);
  const uint64_t marker = ++posted_;
  task_ = task;
  taskMarker_ = marker;
  post_(marker);
  if (arrival_.wait_for(hold, std::chrono::milliseconds(patienceMs), [&] { return arrived_ >= marker; }))
    return true;
  task_ = nullptr;
  return false;
}

bool SettleMarkers::WaitRounds(unsigned patienceMs) {
  for (int round = 0; round < kSettleMarkerRounds; ++round)
    if (!Wait(patienceMs)) return false;
  return true;
}

void SettleMarkers::Arrived(uint64_t marker) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (task_ != nullptr && taskMarker_ == marker) {
      (*task_)();
      task_ = nullptr;
    }
    arrived_ = std::max(arrived_, marker);
  }
  arrival_.notify_all();
}

std::string ShownPatterns(std::string_view fileType) {
  const std::size_t open = fileType.rfind('('), close = fileType.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return std::string(fileType.substr(open + 1, close - open - 1));
}

std::string PatternExtension(std::string_view patterns) {
  const std::string_view first = patterns.substr(0, patterns.find_first_of("; "));
  if (!first.starts_with("*.")) return {};
  const std::string_view extension = first.substr(2);
  return extension.find_first_of("*?") == std::string_view::npos ? std::string(extension) : std::string();
}

std::optional<uint32_t> BoxTypeShowing(std::vector<int> answers) {
  std::sort(answers.begin(), answers.end());
  for (const uint32_t type : {MB_OK, MB_OKCANCEL, MB_YESNOCANCEL, MB_YESNO}) {
    std::vector<int> buttons;
    for (const BoxButton& button : ButtonsOfBox(type)) buttons.push_back(button.answer);
    std::sort(buttons.begin(), buttons.end());
    if (buttons == answers) return type;
  }
  return std::nullopt;
}

const std::string& FirstSuggestion::Of(const void* dialog, const std::function<std::string()>& readField) {
  if (dialog != dialog_) {
    dialog_ = dialog;
    name_ = readField();
  }
  return name_;
}
