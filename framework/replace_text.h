// Replacing a text that may hold a secret (a password typed into an edit,
// or a field taking it) so that no copy of the old text stays behind.
#pragma once

#include <algorithm>
#include <cstddef>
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

// `removed` bytes of `target` from `at` give way to `inserted`, in place
// while the buffer holds the result; a buffer outgrown is wiped before it is
// freed, and the bytes a shorter text leaves past its end are wiped too.
// `at + removed` must lie within `target`, and `inserted` outside it.
inline void ReplaceRangeWipingOld(std::string& target, std::size_t at, std::size_t removed,
                                  std::string_view inserted) {
  const std::size_t oldSize = target.size();
  const std::size_t size = oldSize - removed + inserted.size();
  if (size > target.capacity()) {
    std::string larger;
    larger.reserve(std::max(size, 2 * target.capacity()));
    larger.append(target, 0, at).append(inserted).append(target, at + removed);
    platform::Wipe(target);
    target.swap(larger);
    return;
  }
  target.replace(at, removed, inserted);
  if (size < oldSize) {
    // What a deletion moved down is still there past the new end.
    target.resize(oldSize);
    platform::Wipe(target.data() + size, oldSize - size);
    target.resize(size);
  }
}
