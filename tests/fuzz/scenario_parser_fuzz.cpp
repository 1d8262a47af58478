// libFuzzer target for the scenario parser: any line gives nothing (a blank
// line or a comment), a command with the texts its form has, which the
// commands take without checking, or a refusal with a message; and a line as
// failures show it with its texts masked has nothing but asterisks in its
// texts and no control character at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "automation/scenario_parser.h"

namespace {

using Kind = ScenarioCommand::Kind;

// The number of texts the form of the command has, as a range.
bool TextsFitTheForm(const ScenarioCommand& command) {
  const std::size_t texts = command.texts.size();
  switch (command.kind) {
    case Kind::ExpectWindow:
    case Kind::Select:
    case Kind::ExpectText:
    case Kind::ExpectFile:
      return texts == 1;
    case Kind::ExpectFileDialog:
      return texts == 2;
    case Kind::ExpectRegistry:
      return texts == 1 || texts == 2;
    case Kind::ExpectBox:
      return texts <= 2 && (texts == 2 || !command.flags);
    case Kind::Type:
    case Kind::ExpectSelected:
    case Kind::AnswerFileDialog:
      return texts <= 1;
    case Kind::ExpectItems:
      return true;
    default:
      return texts == 0;
  }
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Outside the texts anything shown; inside them asterisks alone.
bool MaskedAsShown(std::string_view shown) {
  bool inText = false;
  for (const char c : shown) {
    if (IsControl(static_cast<unsigned char>(c))) return false;
    if (c == '"')
      inText = !inText;
    else if (inText && c != '*')
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const ParsedLine parsed = ParseScenarioLine(line);
  if (const auto* error = std::get_if<ScenarioParseError>(&parsed)) {
    if (error->message.empty()) std::abort();
    for (const char c : error->message)
      if (IsControl(static_cast<unsigned char>(c))) std::abort();
  } else if (const auto* command = std::get_if<ScenarioCommand>(&parsed)) {
    if (!TextsFitTheForm(*command) || command->number < 0 || command->number > 0xFFFF) std::abort();
  }
  AimsTextAtControl(line);
  if (!MaskedAsShown(LineShown(line, true))) std::abort();
  return 0;
}
