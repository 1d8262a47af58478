#include "framework/user.h"
#include "framework/window.h"

int MessageBoxA(HWND /*owner*/, const char* text, const char* caption, UINT flags) {
  // Every box is modal over all open windows, so the owner changes nothing here.
  Window box(WindowKind::Box, 0, flags, caption != nullptr ? caption : "Error");
  box.Message = text != nullptr ? text : "";
  box.BoxFlags = flags;
  return RunModal(box);
}
