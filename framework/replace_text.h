// Replacing a text that may hold a secret (a password typed into an edit,
// or a field taking it) so that no copy of the old text stays behind.
#pragma once

#include <string>
#include <string_view>

#include "platform/wipe.h"

// The old text's whole buffer is overwritten before `text` is taken, so it
// stays neither in the reused buffer nor in one freed by the assignment.
// `text` must not lie in `target`.
inline void ReplaceWipingOld(std::string& target, std::string_view text) {
  platform::Wipe(target);
  target.assign(text);
}
