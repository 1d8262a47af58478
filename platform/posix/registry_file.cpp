#include "platform/posix/registry_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/codepage.h"

namespace platform::registry {

namespace {

constexpr std::string_view kVersion4 = "REGEDIT4";
constexpr std::string_view kVersion5 = "Windows Registry Editor Version 5.00";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to 8 hexadecimal digits and nothing else.
std::optional<DWORD> ParseHexNumber(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  DWORD value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<DWORD>(digit);
  }
  return value;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The byte that stands for each byte's class under EqualNoCase (its lowest
// member), derived from that comparison once, so that names it holds equal
// hash alike.
const std::array<unsigned char, 256>& CaseClasses() {
  static const std::array<unsigned char, 256> classes = [] {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
      const char x = static_cast<char>(b);
      table[b] = static_cast<unsigned char>(b);
      for (int c = 0; c < b; ++c) {
        const char y = static_cast<char>(c);
        if (EqualNoCase(std::string_view(&x, 1), std::string_view(&y, 1))) {
          table[b] = static_cast<unsigned char>(c);
          break;
        }
      }
    }
    return table;
  }();
  return classes;
}

// A hash under which names that EqualNoCase holds equal are alike.
std::size_t HashNoCase(std::string_view name) {
  const std::array<unsigned char, 256>& classes = CaseClasses();
  std::size_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : name) hash = (hash ^ classes[static_cast<unsigned char>(c)]) * 1099511628211ull;
  return hash;
}

// One line of text: up to LF, with a CR before it dropped.
std::string_view LineAt(std::string_view text, std::size_t start, std::size_t& next) {
  std::size_t end = text.find('\n', start);
  if (end == text.npos) end = text.size();
  next = end + 1;
  std::string_view line = text.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The file's text in the system code page, with its line breaks kept: a view
// of REGEDIT4 content itself, else one converted copy, so that memory stays
// in proportion to the file however short its lines are.
class CodePageText {
 public:
  // Sets `error` when a line cannot be converted.
  bool Convert(std::span<const unsigned char> content, ReadError& error) {
    if (content.size() >= 2 && content[0] == 0xFF && content[1] == 0xFE)
      return ConvertUtf16(content.subspan(2), error);
    bool utf8 = false;
    if (content.size() >= 3 && content[0] == 0xEF && content[1] == 0xBB && content[2] == 0xBF) {
      content = content.subspan(3);
      utf8 = true;
    }
    text_ = std::string_view(reinterpret_cast<const char*>(content.data()), content.size());
    // Version 5.00 without a byte-order mark is UTF-8; REGEDIT4 is already
    // in the code page.
    std::size_t next = 0;
    if (!utf8 && !text_.empty() && Trim(LineAt(text_, 0, next)) == kVersion5) utf8 = true;
    if (!utf8) return true;
    const std::string_view utf8Text = text_;
    converted_.reserve(utf8Text.size());
    for (std::size_t start = 0, line = 1; start < utf8Text.size(); start = next, ++line) {
      const std::optional<std::string> converted = Utf8ToCodePage(LineAt(utf8Text, start, next));
      if (!converted) {
        error = {line, "not UTF-8, or a character outside the system code page"};
        return false;
      }
      converted_ += *converted;
      converted_ += '\n';
    }
    text_ = converted_;
    return true;
  }

  std::string_view Get() const { return text_; }

 private:
  bool ConvertUtf16(std::span<const unsigned char> content, ReadError& error) {
    std::u16string units(content.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(content[2 * i] | (content[2 * i + 1] << 8));
    std::size_t line = 1;
    for (std::size_t start = 0; start < units.size(); ++line) {
      std::size_t end = units.find(u'\n', start);
      if (end == units.npos) end = units.size();
      std::u16string_view text = std::u16string_view(units).substr(start, end - start);
      if (!text.empty() && text.back() == u'\r') text.remove_suffix(1);
      const std::optional<std::string> converted = Utf16ToCodePage(text);
      if (!converted) {
        error = {line, "not UTF-16, or a character outside the system code page"};
        return false;
      }
      converted_ += *converted;
      converted_ += '\n';
      start = end + 1;
    }
    if (content.size() % 2 != 0) {
      const auto breaks = static_cast<std::size_t>(std::count(units.begin(), units.end(), u'\n'));
      error = {breaks + 1, "UTF-16 text ends in the middle of a character"};
      return false;
    }
    text_ = converted_;
    return true;
  }

  std::string converted_;
  std::string_view text_;
};

class Reader {
 public:
  Reader(std::string_view text, RegistryFile& into) : text_(text), into_(into) {}

  std::optional<ReadError> Run() {
    std::string_view header;
    if (!NextLine(header)) return std::nullopt;
    if (HasNul(header)) return ReadError{1, "NUL character"};
    header = Trim(header);
    if (header != kVersion4 && header != kVersion5)
      return ReadError{1,
                       "not a registry file: the first line must be REGEDIT4 or " + std::string(kVersion5)};
    unicode_ = header == kVersion5;
    std::string_view line;
    while (NextLine(line)) {
      if (HasNul(line)) return ReadError{number_, "NUL character"};
      line = Trim(line);
      if (line.empty() || line.front() == ';') continue;
      std::string error;
      if (line.front() == '[')
        error = KeyLine(line);
      else if (line.front() == '"' || line.front() == '@')
        error = ValueLine(line);
      else
        error = "expected [KEY], \"Name\"=, @= or a ; comment";
      // A value's hexadecimal data may have run over lines: the error is on
      // the last one read.
      if (!error.empty()) return ReadError{number_, error};
    }
    return std::nullopt;
  }

 private:
  static bool HasNul(std::string_view line) { return line.find('\0') != line.npos; }

  bool NextLine(std::string_view& line) {
    if (next_ >= text_.size()) return false;
    line = LineAt(text_, next_, next_);
    ++number_;
    return true;
  }

  std::string KeyLine(std::string_view line) {
    if (line.back() != ']') return "missing ']' at the end of the key name";
    std::string_view name = line.substr(1, line.size() - 2);
    const bool remove = !name.empty() && name.front() == '-';
    if (remove) name.remove_prefix(1);
    if (!StartsWithNoCase(name, kRootName) ||
        (name.size() > kRootName.size() && name[kRootName.size()] != '\\'))
      return "the key name must start with " + std::string(kRootName);
    const std::string_view path = name.substr(std::min(name.size(), kRootName.size() + 1));
    if (!IsWithinKeyLimits(path))
      return "a key name longer than " + std::to_string(kMaxKeyNameLength) + " characters, or more than " +
             std::to_string(kMaxKeyDepth) + " levels";
    if ((name.size() > kRootName.size() && path.empty()) || !IsValidKeyPath(path))
      return "an empty part or a line break in the key name";
    if (remove) {
      if (path.empty()) return "the root key cannot be deleted";
      into_.DeleteKey(path);
      valueIndex_.clear();  // the keys it knew may be gone
      key_ = nullptr;
    } else {
      key_ = &into_.CreateKey(path);
      if (into_.PathBytes() > kMaxStoreSize)
        return "the keys' paths add up to more than " + std::to_string(kMaxStoreSize >> 20) + " MiB";
    }
    inKey_ = true;
    return {};
  }

  std::string ValueLine(std::string_view line) {
    if (!inKey_) return "a value before the first [KEY]";
    std::string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else {
      std::string error = Quoted(line, name);
      if (!error.empty()) return error;
      if (!IsValidValueName(name)) return "line break in a value name";
    }
    line = Trim(line);
    if (line.empty() || line.front() != '=') return "expected '=' after the value name";
    line = Trim(line.substr(1));

    RegistryValue value{std::move(name), REG_SZ, {}};
    if (line == "-") {
      if (key_ != nullptr && key_->DeleteValue(value.name)) valueIndex_.erase(key_);
      return {};
    }
    std::string error;
    if (!line.empty() && line.front() == '"') {
      std::string text;
      error = Quoted(line, text);
      if (error.empty() && !Trim(line).empty()) error = "text after the closing quote";
      value.data.assign(text.begin(), text.end());
      value.data.push_back(0);
    } else if (StartsWithNoCase(line, "dword:")) {
      const std::optional<DWORD> number = ParseHexNumber(line.substr(6));
      if (!number) return "dword: needs 1 to 8 hexadecimal digits";
      value.type = REG_DWORD;
      for (int shift = 0; shift < 32; shift += 8)
        value.data.push_back(static_cast<unsigned char>(*number >> shift));
    } else if (StartsWithNoCase(line, "hex:")) {
      value.type = REG_BINARY;
      error = HexBytes(line.substr(4), value.data);
    } else if (StartsWithNoCase(line, "hex(")) {
      const std::size_t close = line.find("):");
      const std::optional<DWORD> type =
          close == line.npos ? std::nullopt : ParseHexNumber(line.substr(4, close - 4));
      if (!type) return "hex(N): needs a type N of 1 to 8 hexadecimal digits";
      value.type = *type;
      error = HexBytes(line.substr(close + 2), value.data);
      if (error.empty() && unicode_ &&
          (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ))
        error = TextFromUtf16(value.data);
    } else {
      return "unknown data: expected \"text\", dword:, hex: or hex(N):";
    }
    if (!error.empty()) return error;
    if (key_ != nullptr) SetValue(std::move(value));
    return {};
  }

  // As RegistryKey::SetValue, but a key of many values is searched through
  // an index of them by name, so that it costs no more than its lines; for a
  // few values a look at each is quicker.
  void SetValue(RegistryValue value) {
    constexpr std::size_t kIndexedFrom = 16;
    auto index = valueIndex_.find(key_);
    if (index == valueIndex_.end()) {
      if (key_->values.size() < kIndexedFrom) {
        key_->SetValue(value.name, value.type, value.data);
        return;
      }
      index = valueIndex_.try_emplace(key_).first;
      for (std::size_t i = 0; i < key_->values.size(); ++i)
        index->second.emplace(HashNoCase(key_->values[i].name), i);
    }
    const std::size_t hash = HashNoCase(value.name);
    for (auto [at, end] = index->second.equal_range(hash); at != end; ++at) {
      RegistryValue& existing = key_->values[at->second];
      if (EqualNoCase(existing.name, value.name)) {
        existing.type = value.type;
        existing.data = std::move(value.data);
        return;
      }
    }
    index->second.emplace(hash, key_->values.size());
    key_->values.push_back(std::move(value));
  }

  // A quoted text at the front of `line` with the escapes \\ and \"; leaves
  // `line` after the closing quote.
  static std::string Quoted(std::string_view& line, std::string& text) {
    for (std::size_t i = 1; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '"') {
        line.remove_prefix(i + 1);
        return {};
      }
      if (c == '\\') {
        if (i + 1 == line.size() || (line[i + 1] != '\\' && line[i + 1] != '"'))
          return "unknown escape in quoted text: only \\\\ and \\\" are allowed";
        ++i;
      }
      text += line[i];
    }
    return "missing closing quote";
  }

  // Bytes "xx,xx,..." continued over the following lines while a line ends
  // in '\'.
  std::string HexBytes(std::string_view part, std::vector<unsigned char>& bytes) {
    for (;;) {
      part = Trim(part);
      const bool continued = !part.empty() && part.back() == '\\';
      if (continued) part.remove_suffix(1);
      for (std::size_t i = 0; i < part.size();) {
        while (i < part.size() && IsBlank(part[i])) ++i;
        if (i == part.size()) break;
        const int high = HexDigit(part[i]);
        if (high < 0) return "expected a hexadecimal byte";
        int byte = high;
        if (++i < part.size() && HexDigit(part[i]) >= 0) byte = byte * 16 + HexDigit(part[i++]);
        bytes.push_back(static_cast<unsigned char>(byte));
        while (i < part.size() && IsBlank(part[i])) ++i;
        if (i < part.size() && part[i] != ',') return "expected ',' between hexadecimal bytes";
        ++i;
      }
      if (!continued) return {};
      if (!NextLine(part)) return "the hexadecimal data continues past the end of the file";
      if (HasNul(part)) return "NUL character";
    }
  }

  // Version 5.00 keeps the text types as UTF-16LE.
  static std::string TextFromUtf16(std::vector<unsigned char>& data) {
    if (data.size() % 2 != 0) return "UTF-16 text data of odd length";
    std::u16string units(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    std::optional<std::string> text = Utf16ToCodePage(units);
    if (!text) return "UTF-16 text data that is malformed or outside the system code page";
    data.assign(text->begin(), text->end());
    return {};
  }

  std::string_view text_;
  RegistryFile& into_;
  std::size_t next_ = 0;    // where the next line starts
  std::size_t number_ = 0;  // of the line last read, 1-based
  bool unicode_ = false;
  bool inKey_ = false;
  RegistryKey* key_ = nullptr;  // null in a section that deletes its key
  // The positions of the values of keys with many by the hash of their
  // names; a key's entry goes when one of its values is deleted, all go when
  // keys are.
  std::unordered_map<const RegistryKey*, std::unordered_multimap<std::size_t, std::size_t>> valueIndex_;
};

// Texts that survive a line of the file: one terminator, at the end.
bool WritableAsText(const RegistryValue& value) {
  if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) return false;
  const std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1);
  return !HasLineBreakOrNul(text);
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

void AppendValue(std::string& out, const RegistryValue& value) {
  const std::size_t lineStart = out.size();
  if (value.name.empty())
    out += '@';
  else
    AppendQuoted(out, value.name);
  out += '=';
  char buffer[32];
  if (WritableAsText(value)) {
    AppendQuoted(out,
                 std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    const DWORD number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                         (static_cast<DWORD>(value.data[3]) << 24);
    std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
    out += buffer;
  } else {
    if (value.type == REG_BINARY) {
      out += "hex:";
    } else {
      std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
      out += buffer;
    }
    // Lines of at most 80 characters, as the registry editor wraps them.
    std::size_t column = out.size() - lineStart;
    for (std::size_t i = 0; i < value.data.size(); ++i) {
      const bool last = i + 1 == value.data.size();
      if (column + (last ? 2 : 3) > 78) {
        out += "\\\r\n  ";
        column = 2;
      }
      std::snprintf(buffer, sizeof buffer, last ? "%02x" : "%02x,", value.data[i]);
      out += buffer;
      column += last ? 2 : 3;
    }
  }
  out += "\r\n";
}

void AppendKey(std::string& out, const RegistryKey& key) {
  out += '[';
  out += kRootName;
  if (!key.path.empty()) {
    out += '\\';
    out += key.path;
  }
  out += "]\r\n";
  for (const RegistryValue& value : key.values) AppendValue(out, value);
  out += "\r\n";
}

std::string Header() { return std::string(kVersion4) + "\r\n\r\n"; }

}  // namespace

RegistryValue* RegistryKey::FindValue(std::string_view name) {
  for (RegistryValue& value : values)
    if (EqualNoCase(value.name, name)) return &value;
  return nullptr;
}

const RegistryValue* RegistryKey::FindValue(std::string_view name) const {
  return const_cast<RegistryKey*>(this)->FindValue(name);
}

void RegistryKey::SetValue(std::string_view name, DWORD type, std::span<const unsigned char> data) {
  RegistryValue* value = FindValue(name);
  if (value == nullptr) value = &values.emplace_back(RegistryValue{std::string(name), type, {}});
  value->type = type;
  value->data.assign(data.begin(), data.end());
}

bool RegistryKey::DeleteValue(std::string_view name) {
  RegistryValue* value = FindValue(name);
  if (value == nullptr) return false;
  values.erase(values.begin() + (value - values.data()));
  return true;
}

std::string_view RegistryKey::Name() const {
  const std::size_t cut = path.rfind('\\');
  return cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);
}

bool IsWithinKeyLimits(std::string_view path) {
  if (path.empty()) return true;
  std::size_t depth = 1;
  for (std::size_t start = 0;; ++depth) {
    const std::size_t end = path.find('\\', start);
    if ((end == path.npos ? path.size() : end) - start > kMaxKeyNameLength || depth > kMaxKeyDepth)
      return false;
    if (end == path.npos) return true;
    start = end + 1;
  }
}

bool IsValidKeyPath(std::string_view path) {
  if (path.empty()) return true;
  if (HasLineBreakOrNul(path) || !IsWithinKeyLimits(path)) return false;
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('\\', start);
    if (end == start || start == path.size()) return false;
    if (end == path.npos) return true;
    start = end + 1;
  }
}

bool IsValidValueName(std::string_view name) { return !HasLineBreakOrNul(name); }

std::size_t RegistryFile::NoCaseHash::operator()(std::string_view name) const { return HashNoCase(name); }

bool RegistryFile::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  return EqualNoCase(a, b);
}

RegistryFile::RegistryFile() { Append({}); }

RegistryFile::RegistryFile(const RegistryFile& other) : keys_(other.keys_) { Reindex(); }

RegistryFile& RegistryFile::operator=(const RegistryFile& other) {
  if (this != &other) {
    keys_ = other.keys_;
    Reindex();
  }
  return *this;
}

void RegistryFile::Reindex() {
  index_.clear();
  pathBytes_ = 0;
  for (auto it = keys_.begin(); it != keys_.end(); ++it) {
    index_.emplace(it->path, it);
    pathBytes_ += it->path.size();
  }
}

RegistryKey& RegistryFile::Append(std::string path) {
  keys_.push_back(RegistryKey{std::move(path), {}});
  index_.emplace(keys_.back().path, std::prev(keys_.end()));
  pathBytes_ += keys_.back().path.size();
  return keys_.back();
}

RegistryKey* RegistryFile::FindKey(std::string_view path) {
  const auto found = index_.find(path);
  return found == index_.end() ? nullptr : &*found->second;
}

const RegistryKey* RegistryFile::FindKey(std::string_view path) const {
  return const_cast<RegistryFile*>(this)->FindKey(path);
}

RegistryKey& RegistryFile::CreateKey(std::string_view path) {
  if (RegistryKey* key = FindKey(path)) return *key;
  // The nearest ancestor that exists, sought upwards: in a file of ours every
  // parent comes before its child and is found at once.
  RegistryKey* parent = &keys_.front();
  std::size_t made = 0;  // how much of `path` the ancestor stands for
  for (std::size_t cut = path.rfind('\\'); cut != path.npos;
       cut = cut == 0 ? path.npos : path.rfind('\\', cut - 1)) {
    if (RegistryKey* existing = FindKey(path.substr(0, cut))) {
      parent = existing;
      made = cut + 1;
      break;
    }
  }
  while (made <= path.size()) {
    std::size_t end = path.find('\\', made);
    if (end == path.npos) end = path.size();
    const std::string_view part = path.substr(made, end - made);
    std::string child;
    child.reserve(parent->path.size() + 1 + part.size());
    child += parent->path;
    if (!child.empty()) child += '\\';
    child += part;
    parent = &Append(std::move(child));
    made = end + 1;
  }
  return *parent;
}

bool RegistryFile::DeleteKey(std::string_view path) {
  const auto found = index_.find(path);
  if (path.empty() || found == index_.end()) return false;
  const auto target = found->second;
  const std::string prefix = target->path + '\\';
  for (auto key = keys_.begin(); key != keys_.end();) {
    if (key != target && !StartsWithNoCase(key->path, prefix)) {
      ++key;
      continue;
    }
    index_.erase(key->path);
    pathBytes_ -= key->path.size();
    key = keys_.erase(key);
  }
  return true;
}

std::vector<const RegistryKey*> RegistryFile::SubKeys(std::string_view path) const {
  std::vector<const RegistryKey*> children;
  const RegistryKey* parent = FindKey(path);
  if (parent == nullptr) return children;
  const std::string prefix = parent->path.empty() ? std::string() : parent->path + '\\';
  for (const RegistryKey& key : keys_)
    if (key.path.size() > prefix.size() && StartsWithNoCase(key.path, prefix) &&
        key.path.find('\\', prefix.size()) == std::string::npos)
      children.push_back(&key);
  std::sort(children.begin(), children.end(), [](const RegistryKey* a, const RegistryKey* b) {
    return CompareNoCase(a->Name(), b->Name()) < 0;
  });
  return children;
}

std::vector<const RegistryKey*> RegistryFile::Subtree(std::string_view path) const {
  std::vector<const RegistryKey*> keys;
  const RegistryKey* top = FindKey(path);
  if (top == nullptr) return keys;
  const std::string prefix = top->path + '\\';
  for (const RegistryKey& key : keys_)
    if (top->path.empty() || &key == top || StartsWithNoCase(key.path, prefix)) keys.push_back(&key);
  return keys;
}

std::optional<ReadError> ReadRegFile(std::span<const unsigned char> content, RegistryFile& into) {
  CodePageText text;
  ReadError error;
  if (!text.Convert(content, error)) return error;
  return Reader(text.Get(), into).Run();
}

RegFileImport::RegFileImport(std::span<const unsigned char> content) : content_(content) {
  RegistryFile alone;
  malformed_ = ReadRegFile(content_, alone);
}

bool RegFileImport::ApplyTo(RegistryFile& store) const {
  // Of a file that reads on its own, only the paths' total depends on the
  // store, and so only it can fail here.
  return !malformed_ && !ReadRegFile(content_, store);
}

std::string WriteRegFile(const RegistryFile& file) {
  std::string out = Header();
  for (const RegistryKey& key : file.Keys())
    if (!key.path.empty() || !key.values.empty()) AppendKey(out, key);
  return out;
}

std::string WriteRegFile(const RegistryFile& file, std::string_view path) {
  std::string out = Header();
  for (const RegistryKey* key : file.Subtree(path)) AppendKey(out, *key);
  return out;
}

}  // namespace platform::registry
