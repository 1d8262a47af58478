// The system's own wording of a Windows error code, as a message shown to the
// user says what went wrong ("Access is denied." for 5).
#pragma once

#include <string>

#include "platform/registry.h"

namespace platform {

// Never empty: a code without a text of its own is named by its number.
std::string ErrorText(LONG code);

}  // namespace platform
