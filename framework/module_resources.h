// The resources of a loaded Windows module as the framework's tables: its
// dialog templates (RT_DIALOG, as DLGTEMPLATEEX) and its string table, read
// once, so that the lookups of framework/resources.h find them as they find
// the generated tables elsewhere. Icons stay with the system (LoadIconA).
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/resources.h"

class ModuleResources {
 public:
  // A template that is not a DLGTEMPLATEEX, or is cut short, is left out.
  explicit ModuleResources(HMODULE module);
  ModuleResources(const ModuleResources&) = delete;
  ModuleResources& operator=(const ModuleResources&) = delete;

  const ResourceModule& Tables() const { return tables_; }

 private:
  std::deque<std::string> texts_;  // a deque keeps the texts in place as it grows
  std::deque<std::vector<ControlTemplate>> controls_;
  std::vector<DialogTemplate> dialogs_;
  std::vector<StringResource> strings_;
  ResourceModule tables_;
};
#endif
