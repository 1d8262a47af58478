// keskade-reg: the registry tool of the POSIX platform, in the manner of the
// Windows reg command, over the store file that KESKADE_REGISTRY names.
// Where reg would ask a question (replace a value, delete one, overwrite a
// file) this tool refuses with a message unless /f (or /y) is given, so it
// never waits for input.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/posix/registry_file.h"
#include "platform/posix/registry_store.h"
#include "tools/account_names.h"

namespace {

using platform::registry::ReadError;
using platform::registry::RegistryFile;
using platform::registry::RegistryKey;
using platform::registry::RegistryValue;

constexpr char kUsage[] =
    "Usage:\n"
    "  keskade-reg query KEY [/v NAME | /ve]\n"
    "  keskade-reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] [/d DATA] [/f]\n"
    "  keskade-reg delete KEY [/v NAME | /ve] [/f]\n"
    "  keskade-reg import FILE.reg\n"
    "  keskade-reg export KEY FILE.reg [/y]\n"
    "  keskade-reg --help\n"
    "  keskade-reg --version\n"
    "\n"
    "KEY is HKLM\\PATH or HKEY_LOCAL_MACHINE\\PATH; no other root is kept here.\n"
    "  /v NAME   the value NAME;  /ve  the key's default value\n"
    "  /t TYPE   REG_SZ (the default) or REG_DWORD\n"
    "  /d DATA   the data: text, or for REG_DWORD a number in decimal or 0x hexadecimal\n"
    "  /f        replace or delete without asking (without it, nothing is replaced or deleted)\n"
    "  /y        let export overwrite an existing file\n"
    "delete without /v or /ve deletes the key and every key below it.\n"
    "\n"
    "The registry file is $KESKADE_REGISTRY, else /etc/keskade/hklm.reg. A key's name has at most\n"
    "255 characters, a key lies at most 512 levels deep, and the file holds at most 32 MiB.\n";

constexpr char kNotFound[] = "ERROR: The system was unable to find the specified registry key or value.";
constexpr char kDone[] = "The operation completed successfully.";

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// What is printed from the registry or the command line, with control
// characters escaped so that no name or data can drive the terminal.
std::string Shown(std::string_view codePageText) { return platform::EscapedForTerminal(codePageText); }

std::string StoreShown() { return Shown(platform::registry::StorePath()); }

std::string MiB(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Options as reg spells them, in any letter case; anything else is a
// positional argument (a file path may well start with '/').
struct Arguments {
  std::vector<std::string> positional;
  std::optional<std::string> value;  // "" for /ve
  std::optional<std::string> type;
  std::optional<std::string> data;
  bool force = false;
  bool overwrite = false;
  std::string error;
};

Arguments Parse(int argc, char** argv) {
  Arguments args;
  const auto is = [](std::string_view arg, std::string_view option) {
    return platform::EqualNoCase(arg, option);
  };
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto next = [&](std::optional<std::string>& into) {
      if (into)
        args.error = "ERROR: " + std::string(arg) + " is given twice.";
      else if (i + 1 == argc)
        args.error = "ERROR: " + std::string(arg) + " needs an argument.";
      else
        into = argv[++i];
    };
    if (is(arg, "/v")) {
      next(args.value);
    } else if (is(arg, "/ve")) {
      if (args.value) args.error = "ERROR: /v or /ve is given twice.";
      args.value = "";
    } else if (is(arg, "/t")) {
      next(args.type);
    } else if (is(arg, "/d")) {
      next(args.data);
    } else if (is(arg, "/f")) {
      args.force = true;
    } else if (is(arg, "/y")) {
      args.overwrite = true;
    } else {
      args.positional.emplace_back(arg);
    }
    if (!args.error.empty()) break;
  }
  return args;
}

std::optional<std::string> ToCodePage(const std::string& utf8, std::string& error) {
  std::optional<std::string> text = platform::Utf8ToCodePage(utf8);
  if (!text)
    error = "ERROR: \"" + utf8 + "\" is not UTF-8 or holds a character outside the system code page.";
  return text;
}

// The path below HKEY_LOCAL_MACHINE of "HKLM\..." or "HKEY_LOCAL_MACHINE\...".
std::optional<std::string> KeyPath(const std::string& key, std::string& error) {
  std::optional<std::string> text = ToCodePage(key, error);
  if (!text) return std::nullopt;
  std::string_view name = *text;
  const std::size_t cut = name.find('\\');
  const std::string_view root = name.substr(0, cut);
  std::string_view path = cut == name.npos ? std::string_view() : name.substr(cut + 1);
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (!platform::EqualNoCase(root, "HKLM") && !platform::EqualNoCase(root, platform::registry::kRootName)) {
    for (std::string_view other : {"HKCU", "HKCR", "HKU", "HKCC", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT",
                                   "HKEY_USERS", "HKEY_CURRENT_CONFIG", "HKEY_PERFORMANCE_DATA"})
      if (platform::EqualNoCase(root, other)) {
        error = "ERROR: Only HKLM (HKEY_LOCAL_MACHINE) is kept on this system, not " + Shown(root) + ".";
        return std::nullopt;
      }
    error = "ERROR: Invalid key name \"" + Shown(*text) +
            "\": it must start with HKLM\\ or HKEY_LOCAL_MACHINE\\.";
    return std::nullopt;
  }
  if (!platform::registry::IsWithinKeyLimits(path)) {
    error = "ERROR: Invalid key name \"" + Shown(*text) + "\": a key's name may have at most " +
            std::to_string(platform::registry::kMaxKeyNameLength) +
            " characters, and a key may lie at most " + std::to_string(platform::registry::kMaxKeyDepth) +
            " levels deep.";
    return std::nullopt;
  }
  if (!platform::registry::IsValidKeyPath(path)) {
    error = "ERROR: Invalid key name \"" + Shown(*text) + "\": it has an empty part.";
    return std::nullopt;
  }
  return std::string(path);
}

std::string FullName(std::string_view path) {
  std::string name(platform::registry::kRootName);
  if (!path.empty()) {
    name += '\\';
    name += path;
  }
  return Shown(name);
}

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

// Why this user, who may write the store, could not take its lock, and what
// to change.
std::string LockFailure() {
  const std::string lock = Shown(platform::registry::StoreLockPath());
  struct stat status;
  const std::optional<platform::registry::LockAccess> wanted = platform::registry::StoreLockAccess();
  if (!wanted || lstat(platform::CodePageToUtf8(platform::registry::StoreLockPath()).c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode))
    return "ERROR: The registry's lock file " + lock +
           " cannot be used: it must be a regular file that this user may write. Nothing was changed.";
  const std::string mode = Octal(wanted->mode);
  const std::string group = Shown(GroupName(wanted->group));
  return "ERROR: The registry's lock file " + lock +
         " cannot be opened for writing by this user, who may change the registry file: the lock file is " +
         Octal(status.st_mode) + " of " + Shown(UserName(status.st_uid)) + ":" +
         Shown(GroupName(status.st_gid)) + ", and the registry file's writers need it " + mode +
         " of group " + group + ". Root's next change with keskade-reg brings it in line, as does chgrp " +
         group + " " + lock + " && chmod " + mode + " " + lock +
         " by root or the lock file's owner. Nothing was changed.";
}

// The message for a store status other than success; `notFound` is what
// ERROR_FILE_NOT_FOUND means for the command at hand.
int StoreFailure(LONG status, const ReadError& malformed, const char* notFound) {
  switch (status) {
    case ERROR_FILE_NOT_FOUND:
      return Fail(notFound);
    case ERROR_ACCESS_DENIED:
      return Fail("ERROR: " + platform::ErrorText(ERROR_ACCESS_DENIED) +
                  " This user may not change the registry file " + StoreShown() + " (or read it).");
    case ERROR_BADDB:
      return Fail("ERROR: The registry file " + StoreShown() + " is malformed: line " +
                  std::to_string(malformed.line) + ": " + malformed.message + ". It is left as it is.");
    case ERROR_WRITE_FAULT:
      return Fail("ERROR: The registry file " + StoreShown() +
                  " could not be written; it is left as it was.");
    case ERROR_FILE_TOO_LARGE:
      return Fail("ERROR: The registry file " + StoreShown() +
                  " is too large, or would be after this change: it may hold at most " +
                  MiB(platform::registry::kMaxStoreSize) + ". It is left as it is.");
    case ERROR_LOCK_VIOLATION:
      return Fail("ERROR: The registry is locked by another process: " +
                  Shown(platform::registry::StoreLockPath()) + ". Nothing was changed.");
    case ERROR_CANTWRITE:
      return Fail(LockFailure());
    case ERROR_OUTOFMEMORY:
      return Fail("ERROR: Out of memory; the registry file " + StoreShown() + " is left as it was.");
    default:
      return Fail("ERROR: The registry file " + StoreShown() + " could not be read.");
  }
}

const char* TypeName(DWORD type) {
  static const char* const kNames[] = {"REG_NONE",
                                       "REG_SZ",
                                       "REG_EXPAND_SZ",
                                       "REG_BINARY",
                                       "REG_DWORD",
                                       "REG_DWORD_BIG_ENDIAN",
                                       "REG_LINK",
                                       "REG_MULTI_SZ",
                                       "REG_RESOURCE_LIST",
                                       "REG_FULL_RESOURCE_DESCRIPTOR",
                                       "REG_RESOURCE_REQUIREMENTS_LIST",
                                       "REG_QWORD"};
  return type < std::size(kNames) ? kNames[type] : nullptr;
}

std::string Hex(const std::vector<unsigned char>& data) {
  std::string text;
  char buffer[4];
  for (unsigned char byte : data) {
    std::snprintf(buffer, sizeof buffer, "%02X", byte);
    text += buffer;
  }
  return text;
}

std::string ShownData(const RegistryValue& value) {
  const std::string_view bytes(reinterpret_cast<const char*>(value.data.data()), value.data.size());
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return Shown(bytes.substr(0, bytes.find('\0')));
    case REG_MULTI_SZ: {
      std::string_view rest = bytes;
      while (rest.ends_with('\0')) rest.remove_suffix(1);
      std::string text;
      for (char c : rest) text += c == '\0' ? std::string("\\0") : Shown(std::string_view(&c, 1));
      return text;
    }
    case REG_DWORD:
    case 11:  // REG_QWORD
      if (value.data.size() == (value.type == REG_DWORD ? 4u : 8u)) {
        unsigned long long number = 0;
        for (std::size_t i = value.data.size(); i-- > 0;) number = (number << 8) | value.data[i];
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "0x%llx", number);
        return buffer;
      }
      return Hex(value.data);
    default:
      return Hex(value.data);
  }
}

std::string ValueLine(const RegistryValue& value) {
  char typeBuffer[16];
  const char* type = TypeName(value.type);
  if (type == nullptr) {
    std::snprintf(typeBuffer, sizeof typeBuffer, "0x%x", value.type);
    type = typeBuffer;
  }
  return "    " + (value.name.empty() ? std::string("(Default)") : Shown(value.name)) + "    " + type +
         "    " + ShownData(value);
}

int Query(const Arguments& args) {
  std::string error;
  if (args.positional.size() != 1 || args.type || args.data || args.force || args.overwrite)
    return Fail("ERROR: Invalid syntax. Use: keskade-reg query KEY [/v NAME | /ve]");
  const std::optional<std::string> path = KeyPath(args.positional[0], error);
  if (!path) return Fail(error);
  std::optional<std::string> name;
  if (args.value && !(name = ToCodePage(*args.value, error))) return Fail(error);
  std::string out;
  ReadError malformed;
  const LONG status = platform::registry::ReadStore(
      [&](const RegistryFile& registry) {
        const RegistryKey* key = registry.FindKey(*path);
        if (key == nullptr) return ERROR_FILE_NOT_FOUND;
        out = '\n';
        out += FullName(key->path) + '\n';
        if (name) {
          const RegistryValue* value = key->FindValue(*name);
          if (value == nullptr) return ERROR_FILE_NOT_FOUND;
          out += ValueLine(*value) + "\n";
          return ERROR_SUCCESS;
        }
        for (const RegistryValue& value : key->values) out += ValueLine(value) + "\n";
        const std::vector<const RegistryKey*> subKeys = registry.SubKeys(key->path);
        if (!subKeys.empty()) out += "\n";
        for (const RegistryKey* sub : subKeys) out += FullName(sub->path) + "\n";
        return ERROR_SUCCESS;
      },
      &malformed);
  if (status != ERROR_SUCCESS) return StoreFailure(status, malformed, kNotFound);
  std::fputs(out.c_str(), stdout);
  return 0;
}

std::optional<std::vector<unsigned char>> DwordData(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string_view digits = std::string_view(text).substr(hex ? 2 : 0);
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  unsigned long long number = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    number = number * (hex ? 16 : 10) + static_cast<unsigned>(digit);
  }
  if (number > 0xFFFFFFFFull) return std::nullopt;
  return std::vector<unsigned char>{
      static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
      static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
}

int Add(const Arguments& args) {
  std::string error;
  if (args.positional.size() != 1 || args.overwrite)
    return Fail(
        "ERROR: Invalid syntax. Use: keskade-reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] [/d DATA] "
        "[/f]");
  const std::optional<std::string> path = KeyPath(args.positional[0], error);
  if (!path) return Fail(error);
  // /t or /d without /v set the default value, as reg does.
  const bool setsValue = args.value || args.type || args.data;
  std::optional<std::string> name = std::string();
  if (args.value && !(name = ToCodePage(*args.value, error))) return Fail(error);
  if (!platform::registry::IsValidValueName(*name))
    return Fail("ERROR: A value name cannot hold a line break.");
  const std::string type = args.type.value_or("REG_SZ");
  std::vector<unsigned char> data;
  DWORD typeCode;
  if (platform::EqualNoCase(type, "REG_SZ")) {
    typeCode = REG_SZ;
    const std::optional<std::string> text = ToCodePage(args.data.value_or(""), error);
    if (!text) return Fail(error);
    data.assign(text->begin(), text->end());
    data.push_back(0);
  } else if (platform::EqualNoCase(type, "REG_DWORD")) {
    typeCode = REG_DWORD;
    std::optional<std::vector<unsigned char>> number = DwordData(args.data.value_or("0"));
    if (!number)
      return Fail("ERROR: Invalid REG_DWORD data \"" + args.data.value_or("") +
                  "\": give 0 to 4294967295 in decimal or 0x0 to 0xffffffff.");
    data = std::move(*number);
  } else {
    return Fail("ERROR: Unsupported type \"" + type + "\": use REG_SZ or REG_DWORD.");
  }

  std::optional<std::string> refused;  // the existing value's spelling
  ReadError malformed;
  const LONG status = platform::registry::ChangeStore(
      [&](RegistryFile& registry) {
        RegistryKey* key = registry.FindKey(*path);
        const RegistryValue* existing = key != nullptr ? key->FindValue(*name) : nullptr;
        if (setsValue && existing != nullptr && !args.force) {
          refused = existing->name;
          return ERROR_ACCESS_DENIED;
        }
        if (key == nullptr) key = &registry.CreateKey(*path);
        if (setsValue) key->SetValue(*name, typeCode, data);
        return ERROR_SUCCESS;
      },
      &malformed);
  if (refused)
    return Fail("ERROR: The value " + (refused->empty() ? std::string("(Default)") : Shown(*refused)) +
                " of " + FullName(*path) + " exists already; add /f to replace it.");
  if (status != ERROR_SUCCESS)
    return StoreFailure(status, malformed, "ERROR: The folder of the registry file does not exist.");
  std::puts(kDone);
  return 0;
}

int Delete(const Arguments& args) {
  std::string error;
  if (args.positional.size() != 1 || args.type || args.data || args.overwrite)
    return Fail("ERROR: Invalid syntax. Use: keskade-reg delete KEY [/v NAME | /ve] [/f]");
  const std::optional<std::string> path = KeyPath(args.positional[0], error);
  if (!path) return Fail(error);
  std::optional<std::string> name;
  if (args.value && !(name = ToCodePage(*args.value, error))) return Fail(error);
  if (!name && path->empty()) return Fail("ERROR: HKEY_LOCAL_MACHINE itself cannot be deleted.");

  bool refused = false;
  ReadError malformed;
  const LONG status = platform::registry::ChangeStore(
      [&](RegistryFile& registry) {
        RegistryKey* key = registry.FindKey(*path);
        if (key == nullptr || (name && key->FindValue(*name) == nullptr)) return ERROR_FILE_NOT_FOUND;
        if (!args.force) {
          refused = true;
          return ERROR_ACCESS_DENIED;
        }
        if (name)
          key->DeleteValue(*name);
        else
          registry.DeleteKey(*path);
        return ERROR_SUCCESS;
      },
      &malformed);
  if (refused) {
    const std::string what = name ? "the value " + (name->empty() ? std::string("(Default)") : Shown(*name)) +
                                        " of " + FullName(*path)
                                  : "the key " + FullName(*path) + " and every key below it";
    return Fail("ERROR: Not deleting " + what + " without /f; add /f to delete.");
  }
  if (status != ERROR_SUCCESS) return StoreFailure(status, malformed, kNotFound);
  std::puts(kDone);
  return 0;
}

int Import(const Arguments& args) {
  std::string error;
  if (args.positional.size() != 1 || args.value || args.type || args.data || args.force || args.overwrite)
    return Fail("ERROR: Invalid syntax. Use: keskade-reg import FILE.reg");
  const std::string& shown = args.positional[0];
  const std::optional<std::string> file = ToCodePage(shown, error);
  if (!file) return Fail(error);
  std::vector<unsigned char> content;
  if (!platform::ReadWholeFile(file->c_str(), content, platform::registry::kMaxStoreSize)) {
    struct stat status;
    if (stat(shown.c_str(), &status) == 0 &&
        static_cast<unsigned long long>(status.st_size) > platform::registry::kMaxStoreSize)
      return Fail("ERROR: " + shown + " is larger than " + MiB(platform::registry::kMaxStoreSize) +
                  ", the most a registry file may hold. Nothing was imported.");
    return Fail(platform::FileExists(file->c_str()) ? "ERROR: " + shown + " cannot be read."
                                                    : "ERROR: " + shown + " does not exist.");
  }
  const platform::registry::RegFileImport import(content);
  if (const std::optional<ReadError>& bad = import.Malformed())
    return Fail("ERROR: " + shown + " is not a valid registry file: line " + std::to_string(bad->line) +
                ": " + bad->message + ". Nothing was imported.");
  ReadError malformed;
  const LONG status = platform::registry::ChangeStore(
      [&](RegistryFile& registry) { return import.ApplyTo(registry) ? ERROR_SUCCESS : ERROR_FILE_TOO_LARGE; },
      &malformed);
  if (status != ERROR_SUCCESS)
    return StoreFailure(status, malformed, "ERROR: The folder of the registry file does not exist.");
  std::puts(kDone);
  return 0;
}

int Export(const Arguments& args) {
  std::string error;
  if (args.positional.size() != 2 || args.value || args.type || args.data || args.force)
    return Fail("ERROR: Invalid syntax. Use: keskade-reg export KEY FILE.reg [/y]");
  const std::optional<std::string> path = KeyPath(args.positional[0], error);
  if (!path) return Fail(error);
  const std::string& shown = args.positional[1];
  const std::optional<std::string> file = ToCodePage(shown, error);
  if (!file) return Fail(error);
  std::string text;
  ReadError malformed;
  const LONG status = platform::registry::ReadStore(
      [&](const RegistryFile& registry) {
        if (registry.FindKey(*path) == nullptr) return ERROR_FILE_NOT_FOUND;
        text = platform::registry::WriteRegFile(registry, *path);
        return ERROR_SUCCESS;
      },
      &malformed);
  if (status != ERROR_SUCCESS) return StoreFailure(status, malformed, kNotFound);
  if (!args.overwrite && platform::FileExists(file->c_str()))
    return Fail("ERROR: " + shown + " exists already; add /y to overwrite it.");
  if (!platform::ReplaceFileContent(file->c_str(), text.data(), text.size(), platform::FileAccess::OwnerOnly))
    return Fail("ERROR: " + shown + " could not be written.");
  std::puts(kDone);
  return 0;
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "/?") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::puts("keskade-reg (Vorlane Keskade) " KESKADE_VERSION);
    return 0;
  }
  const Arguments args = Parse(argc, argv);
  if (!args.error.empty()) return Fail(args.error);
  if (platform::EqualNoCase(command, "query")) return Query(args);
  if (platform::EqualNoCase(command, "add")) return Add(args);
  if (platform::EqualNoCase(command, "delete")) return Delete(args);
  if (platform::EqualNoCase(command, "import")) return Import(args);
  if (platform::EqualNoCase(command, "export")) return Export(args);
  std::fprintf(stderr, "ERROR: Unknown command \"%s\".\n", argv[1]);
  std::fputs(kUsage, stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int exitStatus = 1;
  const LONG status = platform::registry::WithoutExceptions([&] {
    exitStatus = Run(argc, argv);
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return Fail("ERROR: Out of memory; the registry file is left as it was.");
  return exitStatus;
}
