// The headless front-end as a host runs it: its windows are the core's
// objects on the host's own thread, and their modal loops take their input
// from the driver that plays at them, nested inside it, so the driver runs
// on that thread and a task posted to it runs at once.
#pragma once

#include "framework/backends/headless/headless_backend.h"
#include "framework/front_end_session.h"

class HeadlessSession final : public FrontEndSession, private InputDriver {
 public:
  HeadlessSession() : backend_(*this) {}

  Backend* GetBackend() override { return &backend_; }
  std::unique_ptr<Automation> MakeAutomation(unsigned patienceMs,
                                             std::function<void(const std::string&)> stalled) override;
  void Post(std::function<void()> task) override { task(); }
  bool Settle(unsigned) override { return true; }
  // The driver's lines are its only events.
  void RunEvents() override {}
  void Quit() override {}
  void Play(InputDriver& input, const std::function<void()>& play) override;

 private:
  // A modal loop opened outside Play() has no input: it ends at once, as
  // cancelled.
  void RunUntilEnded(Window& window) override;

  HeadlessBackend backend_;
  InputDriver* input_ = nullptr;
};
