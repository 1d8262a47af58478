// The lines of a scenario or of the console, read with read(2) into a buffer
// of the reader's own that is wiped as each line is taken: a line may hold a
// password, and a stream's buffers would keep copies of it.
//
// The input is UTF-8 (a byte-order mark is skipped) or UTF-16LE with a
// byte-order mark; lines end in LF or CRLF and come in the code page.
#pragma once

#include <cstddef>
#include <memory>

#include "framework/secret_text.h"

class ScenarioLines {
 public:
  static constexpr std::size_t kLongestLine = 4096;       // bytes, the line break included
  static constexpr std::size_t kLargestScript = 1 << 20;  // bytes

  enum class Read {
    Line,
    End,
    TooLong,   // the line is skipped
    NotText,   // not text of the code page in UTF-8 or UTF-16
    TooLarge,  // a script over kLargestScript bytes, of which no line is given
    Failed,    // read(2) failed: Error() is its errno
  };

  // A script is read whole at the first line, so that one too large fails
  // before any of it runs; the console's input a line at a time as it comes.
  ScenarioLines(int input, bool wholeScript);
  ~ScenarioLines();
  ScenarioLines(const ScenarioLines&) = delete;
  ScenarioLines& operator=(const ScenarioLines&) = delete;

  // The next line, in the code page, appended to `line` for Line; `number`
  // (from 1) for Line, TooLong and NotText.
  Read Next(SecretText& line, int& number);
  int Error() const { return error_; }

 private:
  Read Load();
  bool Fill();
  bool DetectEncoding();
  bool FindLine(std::size_t& contentEnd, std::size_t& next);
  Read Convert(std::size_t begin, std::size_t end, SecretText& line) const;
  void Consume(std::size_t next);

  enum class Encoding { Unknown, Utf8, Utf16 };

  int input_;
  bool wholeScript_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // the first byte not yet taken
  std::size_t end_ = 0;    // past the last byte read
  bool atEnd_ = false;     // read(2) has answered 0
  bool loaded_ = false;
  Encoding encoding_ = Encoding::Unknown;
  int number_ = 0;
  int error_ = 0;
};
