#include "automation/line_editor.h"

// A Windows console edits its lines and keeps their history itself, so the
// lines are read from it as they come.

LineEditor::LineEditor(int terminal) : terminal_(terminal) {}

LineEditor::~LineEditor() = default;

int LineEditor::Lines() const { return terminal_; }

void LineEditor::EditLine(std::ostream& console, const std::string& prompt) {
  console << prompt << std::flush;
}

void LineEditor::PassLine() {}

void LineEditor::Remember(std::string_view) {}

void LineEditor::EndLines() {}
