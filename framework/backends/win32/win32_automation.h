// The automation of the Win32 front-end: it finds the applet's windows among
// the process's top-level windows, reads back what they show and acts on them
// with window messages alone, as a user's input would. It runs on a thread of
// the host other than the one that runs the windows, and knows nothing of the
// framework inside the applet.
//
// An action returns once its input has been handled: the messages it posts
// are followed by a marker posted to a window of the host on the windows'
// thread, and a thread handles what is posted to it in order, so when the
// marker arrives the input has been dispatched, and a modal window it opened
// is running its loop (which is what dispatched the marker).
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/automation.h"

class Win32Automation : public Automation {
 public:
  // What the marker window's procedure passes to Marked().
  static constexpr UINT kMarkerMessage = WM_APP + 0x4B;

  // `marker` is a window of the host on the thread that runs the applet's
  // windows (a message-only one will do). `stalled` is told what did not
  // answer within `patienceMs`; it must not return (it throws or ends the
  // process).
  Win32Automation(HWND marker, DWORD patienceMs, std::function<void(const std::string&)> stalled);
  Win32Automation(const Win32Automation&) = delete;
  Win32Automation& operator=(const Win32Automation&) = delete;

  // From the marker window's procedure, for kMarkerMessage with its wParam:
  // on the windows' thread.
  void Marked(WPARAM marker);
  // Returns once the windows' thread has handled everything posted to it so
  // far, and what that posted in turn.
  void Settle();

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

 private:
  // The newest modal window open, shown or with `hiddenToo` not yet shown;
  // null for none.
  HWND ModalWindow(bool hiddenToo) const;
  HWND TopWindow() const { return ModalWindow(false); }
  // Posts a marker and waits until it has arrived; `task`, if any, runs on
  // the windows' thread as it arrives.
  void WaitForMarker(const std::function<void()>* task = nullptr);
  // A control of the top dialog or the sheet's active page; null for none.
  HWND Control(int id);

  LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Posts a click to `button` and waits until it is handled.
  void PostClick(HWND button);
  // On the windows' thread, from within Top().
  void ReadFileDialog(HWND dialog, HWND nameField, ShownWindow& shown);

  // The name the file dialog last read suggested.
  FirstSuggestion fileDialogSuggestion_;

  SettleMarkers markers_;
  DWORD patience_;
  std::function<void(const std::string&)> stalled_;
};
