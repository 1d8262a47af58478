// The kinds of the framework's windows, and what a control's kind and
// template style make it: for the core's windows and for what a front-end
// shows of them (framework/automation.h).
#pragma once

#include <cstdint>

// Box: a message box.
enum class WindowKind { Sheet, Dialog, Box, FileDialog, Button, Static, Edit, ComboBox };

bool IsAutoRadio(WindowKind kind, uint32_t style);
bool IsCheckable(WindowKind kind, uint32_t style);  // a radio button or check box of any kind
bool IsGroupBox(WindowKind kind, uint32_t style);
bool IsIcon(WindowKind kind, uint32_t style);
bool IsMasked(WindowKind kind, uint32_t style);    // a password edit
bool IsReadOnly(WindowKind kind, uint32_t style);  // a read-only edit
