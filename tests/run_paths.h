// The run paths of ELF files, read from their dynamic segment as the loader
// reads them, and the entries among them that let the loader search a folder
// that depends on where the program is started from.
#pragma once

#include <elf.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace run_paths {

// What an ELF file's DT_RUNPATH and DT_RPATH hold, each entry as written
// ("" for an empty one); `error` says why a file could not be read.
struct Reading {
  bool elf = false;
  std::vector<std::string> entries;
  std::string error;
};

namespace detail {

template <typename T>
bool ReadAt(std::ifstream& file, std::uint64_t offset, T& value) {
  file.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(file.read(reinterpret_cast<char*>(&value), sizeof value));
}

// Splits a run path at its colons, keeping the empty entries.
inline void AddEntries(const std::string& path, std::vector<std::string>& entries) {
  std::size_t start = 0;
  for (std::size_t colon; (colon = path.find(':', start)) != std::string::npos; start = colon + 1)
    entries.push_back(path.substr(start, colon - start));
  entries.push_back(path.substr(start));
}

template <typename Ehdr, typename Phdr, typename Dyn>
Reading ReadClass(std::ifstream& file) {
  Reading reading{true, {}, {}};
  Ehdr header;
  if (!ReadAt(file, 0, header)) return {true, {}, "truncated ELF header"};
  // Relocatable objects and core files have no run path.
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN) return reading;
  if (header.e_phentsize != sizeof(Phdr)) return {true, {}, "unexpected program header size"};
  std::vector<Phdr> segments(header.e_phnum);
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (!ReadAt(file, header.e_phoff + i * sizeof(Phdr), segments[i]))
      return {true, {}, "truncated program headers"};

  std::optional<Phdr> dynamic;
  for (const Phdr& segment : segments)
    if (segment.p_type == PT_DYNAMIC) dynamic = segment;
  if (!dynamic) return reading;  // linked statically
  std::optional<std::uint64_t> strtab, strsz;
  std::vector<std::uint64_t> paths;  // offsets into the string table
  for (std::uint64_t at = 0; at + sizeof(Dyn) <= dynamic->p_filesz; at += sizeof(Dyn)) {
    Dyn entry;
    if (!ReadAt(file, dynamic->p_offset + at, entry)) return {true, {}, "truncated dynamic segment"};
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_STRTAB) strtab = entry.d_un.d_ptr;
    if (entry.d_tag == DT_STRSZ) strsz = entry.d_un.d_val;
    if (entry.d_tag == DT_RUNPATH || entry.d_tag == DT_RPATH) paths.push_back(entry.d_un.d_val);
  }
  if (paths.empty()) return reading;
  if (!strtab || !strsz) return {true, {}, "a run path without a string table"};
  // The string table is named by its address: the loaded segment that holds
  // it gives its place in the file.
  std::optional<std::uint64_t> tableOffset;
  for (const Phdr& segment : segments)
    if (segment.p_type == PT_LOAD && *strtab >= segment.p_vaddr &&
        *strtab + *strsz <= segment.p_vaddr + segment.p_filesz)
      tableOffset = *strtab - segment.p_vaddr + segment.p_offset;
  if (!tableOffset) return {true, {}, "the string table lies in no loaded segment"};
  for (const std::uint64_t path : paths) {
    if (path >= *strsz) return {true, {}, "a run path outside the string table"};
    std::string text(*strsz - path, '\0');
    file.seekg(static_cast<std::streamoff>(*tableOffset + path));
    if (!file.read(text.data(), static_cast<std::streamsize>(text.size())))
      return {true, {}, "truncated string table"};
    const std::size_t end = text.find('\0');
    if (end == std::string::npos) return {true, {}, "an unterminated run path"};
    AddEntries(text.substr(0, end), reading.entries);
  }
  return reading;
}

}  // namespace detail

// Reads the run paths of the file at `path`; a file that is no ELF file
// has none.
inline Reading Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char ident[EI_NIDENT];
  if (!file.read(reinterpret_cast<char*>(ident), sizeof ident) || ident[EI_MAG0] != ELFMAG0 ||
      ident[EI_MAG1] != ELFMAG1 || ident[EI_MAG2] != ELFMAG2 || ident[EI_MAG3] != ELFMAG3)
    return {};
  const unsigned char native = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  if (ident[EI_DATA] != native) return {true, {}, "another byte order than this machine's"};
  if (ident[EI_CLASS] == ELFCLASS64) return detail::ReadClass<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(file);
  if (ident[EI_CLASS] == ELFCLASS32) return detail::ReadClass<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(file);
  return {true, {}, "an unknown ELF class"};
}

// An entry the loader takes from where the program stands, not from where the
// file is: an empty one (the current folder) or a relative one. Absolute
// folders and those under $ORIGIN, the file's own folder, are fixed.
inline bool DependsOnTheCurrentFolder(const std::string& entry) {
  for (const std::string origin : {"$ORIGIN", "${ORIGIN}"})
    if (entry.starts_with(origin) && (entry.size() == origin.size() || entry[origin.size()] == '/'))
      return false;
  return !entry.starts_with("/");
}

// "FILE: WHAT" for each ELF file among `files` that cannot be read or whose
// run path has an entry that depends on the current folder.
inline std::vector<std::string> Faults(const std::vector<std::string>& files) {
  std::vector<std::string> faults;
  for (const std::string& file : files) {
    const Reading reading = Read(file);
    if (!reading.error.empty()) faults.push_back(file + ": " + reading.error);
    for (const std::string& entry : reading.entries)
      if (DependsOnTheCurrentFolder(entry))
        faults.push_back(file + ": run path entry \"" + entry + "\"" +
                         (entry.empty() ? " (the current folder)" : ""));
  }
  return faults;
}

}  // namespace run_paths
