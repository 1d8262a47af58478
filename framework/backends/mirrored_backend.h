// What a front-end with native windows keeps while it mirrors the core: the
// native windows report what is done to them, by the user or by the mirror
// copying the core's state onto them, and only the user's doing is input.
#pragma once

#include <string>

#include "framework/backend.h"
#include "framework/user_input.h"
#include "framework/window.h"

class MirroredBackend : public Backend {
 public:
  // True while the native windows are being set to the core's state: what
  // they report meanwhile is not the user's.
  bool Mirroring() const { return mirroring_ > 0; }

  class MirrorScope {
   public:
    explicit MirrorScope(MirroredBackend& backend) : backend_(backend) { ++backend_.mirroring_; }
    ~MirrorScope() { --backend_.mirroring_; }
    MirrorScope(const MirrorScope&) = delete;
    MirrorScope& operator=(const MirrorScope&) = delete;

   private:
    MirroredBackend& backend_;
  };

 protected:
  // Hands what the user typed into `edit` to the core (TypeText); answers
  // whether the core took it.
  bool HandTypedText(Window& edit, const std::string& text) {
    typing_ = {&edit, &text};
    const bool taken = TypeText(edit, text);
    typing_ = {};
    return taken;
  }
  // The core's notice of the text being handed to it: the edit shows it
  // already, and setting it again would move the caret.
  bool IsTypedText(const Window& window, WindowChange change) const {
    return change == WindowChange::Text && typing_.edit == &window && window.Text == *typing_.text;
  }

 private:
  struct Typing {
    const Window* edit = nullptr;
    const std::string* text = nullptr;
  };

  int mirroring_ = 0;
  Typing typing_;
};
