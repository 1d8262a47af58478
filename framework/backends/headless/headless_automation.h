// The automation of the headless front-end, which shows the core's windows
// as they are: Top() reads the core's objects, and the actions are the
// core's own user input (framework/user_input.h), the sheet's tabs and
// buttons, the file dialog's answer, closing a window as Esc would and
// the keyboard. An
// action that opens a modal window returns once that window has closed, its
// loop having run the driver nested meanwhile (headless_backend.h).
#pragma once

#include "framework/automation.h"

class HeadlessAutomation : public Automation {
 public:
  std::optional<ShownWindow> Top() override;
  void Click(int id) override;
  void Type(int id, const SecretText& text) override;
  void Select(int id, int index) override;
  void ShowTab(int index) override;
  void PressSheetButton(int button) override;
  void AnswerBox(int answer) override;
  void AnswerFileDialog(const SecretText* path) override;
  void PressEscape() override;
  void PressKey(const KeyPress& key) override;
};
