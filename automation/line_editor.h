// The console's lines on a terminal: each is edited as it is typed, with the
// lines the console chose to keep to recall, and arrives on a descriptor of
// its own for the console to read as it reads any input. No text the user
// types outlives the line it came in, here or in the editor, except the lines
// kept for recall, which the console chooses free of secrets.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class LineEditor {
 public:
  // `terminal` stays the caller's to close.
  explicit LineEditor(int terminal);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Where the lines arrive, one each time one is asked for; its end is the
  // end of the terminal's input.
  int Lines() const;
  // The next line, edited after `prompt`; what `console` holds is shown first.
  void EditLine(std::ostream& console, const std::string& prompt);
  // The next line as it is typed, unedited, while the terminal echoes nothing.
  void PassLine();
  // A line the user may recall later.
  void Remember(std::string_view line);

 private:
  void EndLines();

  int terminal_;
  int linesRead_ = -1;
  int linesWritten_ = -1;
  std::vector<std::string> kept_;
};
