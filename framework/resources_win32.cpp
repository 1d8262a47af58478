#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/module_resources.h"

namespace {

struct ReadControl {
  ControlTemplate record;  // its texts point nowhere yet
  std::string windowClass, text;
};

struct ReadDialog {
  DialogTemplate record;  // its texts and controls point nowhere yet
  std::string caption, fontName;
  std::vector<ReadControl> controls;
};

// Texts of the system code page, as the A functions give them.
std::string ToCodePage(const wchar_t* text, int length) {
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string converted(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, converted.data(), size, nullptr, nullptr);
  return converted;
}

// The predefined window classes the templates use, by atom.
const char* PredefinedClass(uint16_t atom) {
  switch (atom) {
    case 0x80:
      return "Button";
    case 0x81:
      return "Edit";
    case 0x82:
      return "Static";
    case 0x85:
      return "ComboBox";
    default:
      return nullptr;
  }
}

// Reads a DLGTEMPLATEEX front to back; every read fails once the data ends.
class TemplateReader {
 public:
  TemplateReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  std::optional<uint16_t> Word() {
    if (offset_ + 2 > size_) return std::nullopt;
    const uint16_t value = static_cast<uint16_t>(data_[offset_] | data_[offset_ + 1] << 8);
    offset_ += 2;
    return value;
  }
  std::optional<uint32_t> Dword() {
    const std::optional<uint16_t> low = Word(), high = Word();
    if (!low || !high) return std::nullopt;
    return static_cast<uint32_t>(*low) | static_cast<uint32_t>(*high) << 16;
  }
  std::optional<int> Short() {
    const std::optional<uint16_t> value = Word();
    if (!value) return std::nullopt;
    return static_cast<int16_t>(*value);
  }
  bool Skip(std::size_t bytes) {
    if (offset_ + bytes > size_) return false;
    offset_ += bytes;
    return true;
  }
  // Items start on a double word.
  bool AlignToDword() { return Skip((4 - offset_ % 4) % 4); }

  // A zero-terminated UTF-16 text.
  std::optional<std::string> Text() {
    std::wstring text;
    for (std::optional<uint16_t> unit = Word(); unit; unit = Word()) {
      if (*unit == 0) return ToCodePage(text.data(), static_cast<int>(text.size()));
      text.push_back(static_cast<wchar_t>(*unit));
    }
    return std::nullopt;
  }

  // A text, a number (0xFFFF then the number) or nothing (0).
  struct NameOrNumber {
    std::string text;
    std::optional<uint16_t> number;
  };
  std::optional<NameOrNumber> TextOrNumber() {
    const std::size_t start = offset_;
    const std::optional<uint16_t> first = Word();
    if (!first) return std::nullopt;
    if (*first == 0) return NameOrNumber{};
    if (*first == 0xFFFF) {
      const std::optional<uint16_t> number = Word();
      if (!number) return std::nullopt;
      return NameOrNumber{{}, *number};
    }
    offset_ = start;
    std::optional<std::string> text = Text();
    if (!text) return std::nullopt;
    return NameOrNumber{std::move(*text), std::nullopt};
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

std::optional<ReadControl> ReadItem(TemplateReader& reader) {
  ReadControl control{};
  if (!reader.AlignToDword() || !reader.Dword()) return std::nullopt;  // the help id
  const std::optional<uint32_t> extendedStyle = reader.Dword(), style = reader.Dword();
  const std::optional<int> x = reader.Short(), y = reader.Short(), cx = reader.Short(), cy = reader.Short();
  const std::optional<uint32_t> id = reader.Dword();
  if (!extendedStyle || !style || !x || !y || !cx || !cy || !id) return std::nullopt;
  std::optional<TemplateReader::NameOrNumber> windowClass = reader.TextOrNumber();
  if (!windowClass) return std::nullopt;
  if (windowClass->number) {
    const char* predefined = PredefinedClass(*windowClass->number);
    if (predefined == nullptr) return std::nullopt;
    control.windowClass = predefined;
  } else {
    control.windowClass = std::move(windowClass->text);
  }
  std::optional<TemplateReader::NameOrNumber> text = reader.TextOrNumber();
  const std::optional<uint16_t> extraBytes = reader.Word();
  if (!text || !extraBytes || !reader.Skip(*extraBytes)) return std::nullopt;
  // An icon control names its icon by number; the tables write it in decimal.
  control.text = text->number ? std::to_string(*text->number) : std::move(text->text);
  control.record = {static_cast<int32_t>(*id), nullptr, *style, *extendedStyle, nullptr, *x, *y, *cx, *cy};
  return control;
}

std::optional<ReadDialog> ReadTemplate(int id, const unsigned char* data, std::size_t size) {
  TemplateReader reader(data, size);
  const std::optional<uint16_t> version = reader.Word(), signature = reader.Word();
  if (version != 1 || signature != 0xFFFF || !reader.Dword()) return std::nullopt;  // the help id
  const std::optional<uint32_t> extendedStyle = reader.Dword(), style = reader.Dword();
  const std::optional<uint16_t> count = reader.Word();
  const std::optional<int> x = reader.Short(), y = reader.Short(), cx = reader.Short(), cy = reader.Short();
  if (!extendedStyle || !style || !count || !x || !y || !cx || !cy) return std::nullopt;
  const std::optional<TemplateReader::NameOrNumber> menu = reader.TextOrNumber(),
                                                    windowClass = reader.TextOrNumber();
  std::optional<std::string> caption = reader.Text();
  if (!menu || !windowClass || !caption) return std::nullopt;
  ReadDialog dialog{};
  dialog.caption = std::move(*caption);
  int fontSize = 0;
  if ((*style & DS_SETFONT) != 0) {
    const std::optional<uint16_t> points = reader.Word();
    std::optional<std::string> fontName;
    // The weight, italic and character set bytes.
    if (!points || !reader.Skip(4) || !(fontName = reader.Text())) return std::nullopt;
    fontSize = *points;
    dialog.fontName = std::move(*fontName);
  }
  for (uint16_t item = 0; item < *count; ++item) {
    std::optional<ReadControl> control = ReadItem(reader);
    if (!control) return std::nullopt;
    dialog.controls.push_back(std::move(*control));
  }
  dialog.record = {id, nullptr, *style, *extendedStyle, nullptr, fontSize, *x, *y, *cx, *cy, {}};
  return dialog;
}

BOOL CALLBACK AddNumber(HMODULE, LPCSTR, LPSTR name, LONG_PTR numbers) {
  // The module's resources are numbered; a named one is none of ours.
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<int>*>(numbers)->push_back(
        static_cast<int>(reinterpret_cast<uintptr_t>(name)));
  return TRUE;
}

std::vector<int> ResourceNumbers(HMODULE module, LPCSTR type) {
  std::vector<int> numbers;
  EnumResourceNamesA(module, type, AddNumber, reinterpret_cast<LONG_PTR>(&numbers));
  return numbers;
}

}  // namespace

ModuleResources::ModuleResources(HMODULE module) {
  for (const int id : ResourceNumbers(module, RT_DIALOG)) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), RT_DIALOG);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) continue;
    std::optional<ReadDialog> dialog =
        ReadTemplate(id, static_cast<const unsigned char*>(data), SizeofResource(module, found));
    if (!dialog) continue;
    std::vector<ControlTemplate>& controls = controls_.emplace_back();
    for (ReadControl& control : dialog->controls) {
      control.record.windowClass = texts_.emplace_back(std::move(control.windowClass)).c_str();
      control.record.text = texts_.emplace_back(std::move(control.text)).c_str();
      controls.push_back(control.record);
    }
    dialog->record.caption = texts_.emplace_back(std::move(dialog->caption)).c_str();
    dialog->record.fontName = texts_.emplace_back(std::move(dialog->fontName)).c_str();
    dialog->record.controls = controls;
    dialogs_.push_back(dialog->record);
  }
  // A string table block holds the strings numbered 16 * (block - 1) on.
  for (const int block : ResourceNumbers(module, RT_STRING)) {
    for (int id = (block - 1) * 16; id < block * 16; ++id) {
      const wchar_t* text = nullptr;
      const int length = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
      if (length > 0) strings_.push_back({id, texts_.emplace_back(ToCodePage(text, length)).c_str()});
    }
  }
  tables_ = {dialogs_, strings_, {}};
}
