#include "framework/message_box.h"

#include "framework/user32.h"
#include "framework/window.h"

int RunMessageBox(Window* /*owner*/, const char* text, const char* caption, uint32_t flags) {
  // Every box is modal over all open windows, so the owner changes nothing here.
  Window box(WindowKind::Box, 0, flags, caption != nullptr ? caption : "Error");
  box.Message = text != nullptr ? text : "";
  box.BoxFlags = flags;
  return RunModal(box);
}

#ifndef _WIN32
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags) {
  return RunMessageBox(owner, text, caption, flags);
}
#endif
