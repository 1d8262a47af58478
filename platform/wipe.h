// Overwriting secrets with zeros in a way the compiler cannot drop.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Volatile writes survive even when the compiler can see that nothing reads
// the bytes again.
inline void Wipe(void* data, std::size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  while (size-- != 0) *bytes++ = 0;
}

// A text that held a secret: its whole buffer, also the bytes past its end
// left by an earlier longer text, overwritten, then the text emptied.
// Growing to the capacity never reallocates.
inline void Wipe(std::string& text) {
  text.resize(text.capacity());
  Wipe(text.data(), text.size());
  text.clear();
}

}  // namespace platform
