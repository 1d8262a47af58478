// A text that may hold a password, as the scenario driver keeps the lines it
// reads and the texts they give: on the heap from the start (a string's own
// small buffer would be copied by a move and left behind), moved to a larger
// buffer only after the old one is copied and wiped, wiped when it goes, and
// never copied unawares.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/wipe.h"

class SecretText {
 public:
  SecretText() { text_.reserve(kSmallest); }
  explicit SecretText(std::string_view text) : SecretText() { Append(text); }
  ~SecretText() { platform::Wipe(text_); }
  SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) {}
  SecretText& operator=(SecretText&& other) noexcept {
    platform::Wipe(text_);
    text_.swap(other.text_);
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  // Room for `size` bytes, so that appending up to them moves nothing.
  void Reserve(std::size_t size) {
    if (size > text_.capacity() || text_.capacity() < kSmallest)
      MoveTo(std::max({size, 2 * text_.capacity(), kSmallest}));
  }
  void Append(std::string_view more) {
    Reserve(text_.size() + more.size());
    text_.append(more);
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }

  std::string_view View() const { return text_; }
  // For the framework's calls that take a std::string.
  const std::string& String() const { return text_; }
  std::size_t Size() const { return text_.size(); }

 private:
  void MoveTo(std::size_t capacity) {
    std::string larger;
    larger.reserve(capacity);
    larger.append(text_);
    platform::Wipe(text_);
    text_.swap(larger);
  }

  // More than a string keeps in its own buffer.
  static constexpr std::size_t kSmallest = 32;

  std::string text_;
};
