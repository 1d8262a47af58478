// A terminal that does not echo what is typed, while the console reads a
// password from it. Its modes come back when the object goes, and also when a
// signal that ends the program arrives meanwhile (on Windows, Ctrl+C, Ctrl+Break
// or the console closing). One at a time.
#pragma once

class EchoOff {
 public:
  // No effect unless `terminal` is a terminal.
  explicit EchoOff(int terminal);
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
};
