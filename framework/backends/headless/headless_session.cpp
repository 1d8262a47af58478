/*
 * Lends the driver given to Play() to the modal loops that open while it runs.
 */
#include "framework/backends/headless/headless_session.h"

#include "framework/backends/headless/headless_automation.h"

// The core's objects answer at once: nothing stalls.
std::unique_ptr<Automation> HeadlessSession::MakeAutomation(unsigned,
                                                            std::function<void(const std::string&)>) {
  return std::make_unique<HeadlessAutomation>();
}

void HeadlessSession::Play(InputDriver& input, const std::function<void()>& play) {
  // Set before play() runs, since the loops opened inside it ask RunUntilEnded() for input.
  input_ = &input;
  play();
  input_ = nullptr;
}

void HeadlessSession::RunUntilEnded(Window& window) {
  if (input_ != nullptr) input_->RunUntilEnded(window);
}
