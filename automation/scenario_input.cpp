#include "automation/scenario_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/wipe.h"

ScenarioLines::ScenarioLines(int input, bool wholeScript)
    : input_(input),
      wholeScript_(wholeScript),
      // A byte more than a script may have shows that it has more.
      capacity_(wholeScript ? kLargestScript + 1 : kLongestLine),
      buffer_(new char[capacity_]) {}

// Every byte that held input lies before end_: taking a line, and moving the
// rest to the front, wipe what they leave behind.
ScenarioLines::~ScenarioLines() { platform::Wipe(buffer_.get(), end_); }

ScenarioLines::Read ScenarioLines::Next(SecretText& line, int& number) {
  if (wholeScript_ && !loaded_) {
    loaded_ = true;
    if (const Read loaded = Load(); loaded != Read::Line) return loaded;
  }
  bool tooLong = false;
  while (true) {
    std::size_t contentEnd = 0, next = 0;
    if (FindLine(contentEnd, next)) {
      number = ++number_;
      tooLong = tooLong || next - begin_ > kLongestLine;
      const Read read = tooLong ? Read::TooLong : Convert(begin_, contentEnd, line);
      Consume(next);
      return read;
    }
    if (atEnd_) return Read::End;
    // A line that fills the buffer without its break is too long: what is
    // held of it goes, in whole characters, and the rest goes as it comes.
    if (end_ - begin_ >= kLongestLine) {
      tooLong = true;
      Consume(end_ - (encoding_ == Encoding::Utf16 ? (end_ - begin_) % 2 : 0));
    }
    if (!Fill()) return Read::Failed;
  }
}

ScenarioLines::Read ScenarioLines::Load() {
  while (!atEnd_ && end_ < capacity_)
    if (!Fill()) return Read::Failed;
  return end_ > kLargestScript ? Read::TooLarge : Read::Line;
}

// Reads what follows the bytes held; the console's buffer, which holds one
// line, first moves them to the front.
bool ScenarioLines::Fill() {
  if (!wholeScript_ && begin_ > 0) {
    const std::size_t held = end_ - begin_;
    std::memmove(buffer_.get(), buffer_.get() + begin_, held);
    platform::Wipe(buffer_.get() + held, end_ - held);
    begin_ = 0;
    end_ = held;
  }
  ssize_t got;
  do {
    got = read(input_, buffer_.get() + end_, capacity_ - end_);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    error_ = errno;
    return false;
  }
  atEnd_ = got == 0;
  end_ += static_cast<std::size_t>(got);
  return true;
}

// Decided by the start of the input once enough of it is there: FF FE begins
// UTF-16LE, EF BB BF is UTF-8's mark, anything else is UTF-8.
bool ScenarioLines::DetectEncoding() {
  const std::string_view held(buffer_.get() + begin_, end_ - begin_);
  if (held.size() < 3 && !atEnd_ && held.find('\n') == std::string_view::npos) return false;
  if (held.starts_with("\xFF\xFE")) {
    encoding_ = Encoding::Utf16;
    Consume(begin_ + 2);
  } else {
    encoding_ = Encoding::Utf8;
    if (held.starts_with("\xEF\xBB\xBF")) Consume(begin_ + 3);
  }
  return true;
}

// The line at begin_: true with the end of its content (a CR before the
// break left out) and the start of the next line, also for a last line
// without a break; false when more must be read first.
bool ScenarioLines::FindLine(std::size_t& contentEnd, std::size_t& next) {
  if (encoding_ == Encoding::Unknown && !DetectEncoding()) return false;
  const char* bytes = buffer_.get();
  const bool utf16 = encoding_ == Encoding::Utf16;
  std::size_t breakAt = end_, breakSize = 0;
  if (utf16) {
    for (std::size_t i = begin_; i + 1 < end_ && breakSize == 0; i += 2)
      if (bytes[i] == '\n' && bytes[i + 1] == '\0') breakAt = i, breakSize = 2;
  } else if (const void* found = std::memchr(bytes + begin_, '\n', end_ - begin_)) {
    breakAt = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    breakSize = 1;
  }
  if (breakSize == 0 && (!atEnd_ || begin_ == end_)) return false;
  next = breakAt + breakSize;
  contentEnd = breakAt;
  if (utf16 ? contentEnd - begin_ >= 2 && bytes[contentEnd - 2] == '\r' && bytes[contentEnd - 1] == '\0'
            : contentEnd > begin_ && bytes[contentEnd - 1] == '\r')
    contentEnd -= utf16 ? 2 : 1;
  return true;
}

ScenarioLines::Read ScenarioLines::Convert(std::size_t begin, std::size_t end, SecretText& line) const {
  const std::string_view raw(buffer_.get() + begin, end - begin);
  std::optional<std::string> text;
  if (encoding_ == Encoding::Utf16) {
    if (raw.size() % 2 != 0) return Read::NotText;
    std::u16string units;
    units.reserve(std::max<std::size_t>(raw.size() / 2, 16));  // on the heap, so never copied by a move
    for (std::size_t i = 0; i < raw.size(); i += 2)
      units += static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                     static_cast<unsigned char>(raw[i + 1]) << 8);
    text = platform::Utf16ToCodePage(units);
    platform::Wipe(units.data(), units.capacity() * sizeof(char16_t));
  } else if (std::all_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) == 0; })) {
    // ASCII is the same in the code page: taken as it is, with no copy on the way.
    line.Append(raw);
    return Read::Line;
  } else {
    text = platform::Utf8ToCodePage(raw);
  }
  if (!text) return Read::NotText;
  line.Append(*text);
  platform::Wipe(*text);
  return Read::Line;
}

void ScenarioLines::Consume(std::size_t next) {
  platform::Wipe(buffer_.get() + begin_, next - begin_);
  begin_ = next;
}
