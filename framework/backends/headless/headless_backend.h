// The backend that shows nothing: windows stay objects in memory and every
// modal loop takes its input from a driver (a scenario, the console, a test).
#pragma once

#include "framework/backend.h"

class Window;

// A source of user input for modal loops. RunUntilEnded acts on the open
// windows until `window` has ended; a window that opens meanwhile runs a
// loop of its own, so the driver is entered again from inside its own input.
class InputDriver {
 public:
  virtual ~InputDriver();
  virtual void RunUntilEnded(Window& window) = 0;
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(InputDriver& driver) : driver_(driver) {}
  void RunModalLoop(Window& window) override;

 private:
  InputDriver& driver_;
};
