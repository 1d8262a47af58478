#include "framework/resources.h"

namespace {

const ResourceModule* currentModule = nullptr;

template <typename Resource>
const Resource* FindById(std::span<const Resource> table, int id) {
  for (const Resource& resource : table)
    if (resource.id == id) return &resource;
  return nullptr;
}

}  // namespace

void SetResourceModule(const ResourceModule* module) { currentModule = module; }

const ResourceModule* GetResourceModule() { return currentModule; }

const DialogTemplate* FindDialogTemplate(int id) {
  return currentModule != nullptr ? FindById(currentModule->dialogs, id) : nullptr;
}

const StringResource* FindStringResource(int id) {
  return currentModule != nullptr ? FindById(currentModule->strings, id) : nullptr;
}

const IconResource* FindIconResource(int id) {
  return currentModule != nullptr ? FindById(currentModule->icons, id) : nullptr;
}
