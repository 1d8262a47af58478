// Key folders for the benchmarks: many copies of one real key file (the
// user list reads the names alone, and the default user's file), and the
// product key that names such a folder.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "keystore/master.h"

// user00000, user00001, ...: the names sort as they are numbered.
inline std::string BenchUserName(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "user%05d", index);
  return name;
}

// `count` key files in `folder`, made anew: one real one for user00000 and
// copies of it under the other names.
inline void MakeKeyFolder(const std::string& folder, int count) {
  std::filesystem::create_directories(folder);
  const MasterKeyFile first(folder.c_str(), BenchUserName(0).c_str(), "Benchmark Organization",
                            "a password of some length");
  for (int index = 1; index < count; ++index)
    std::filesystem::copy_file(first.Path, folder + "/" + BenchUserName(index) + ".key");
}

// A registry file whose product key names `keyFolder`, with its first user
// as the default, so that filling a list writes nothing.
inline void WriteProductKey(const std::filesystem::path& registry, const std::string& keyFolder) {
  std::ofstream(registry, std::ios::binary | std::ios::trunc)
      << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tessorin\\Vorlane Keskade\\1.0]\r\n"
      << "\"KeyDir\"=\"" << keyFolder << "\"\r\n\"DefaultUser\"=\"" << BenchUserName(0) << "\"\r\n";
}
