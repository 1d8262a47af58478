#include <cstddef>
#include <deque>

#include "framework/user32.h"

namespace {

constexpr int kApplicationIconId = 32512;

// A handle is its entry's position plus one. Entries are never removed (a
// handle stays valid for the process's life) and a deque keeps them in place
// as it grows, so FindLoadedIcon's answers stay valid too.
std::deque<LoadedIcon>& LoadedIcons() {
  static auto* icons = new std::deque<LoadedIcon>;  // never destroyed: handles outlive static objects
  return *icons;
}

const IconResource* FindModuleIcon(HINSTANCE module, int id) {
  for (const IconResource& icon : module->icons)
    if (icon.id == id) return &icon;
  return nullptr;
}

}  // namespace

HICON LoadIconA(HINSTANCE module, const char* name) {
  if (!IS_INTRESOURCE(name)) return 0;  // the modules' icons are numbered
  const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  const IconResource* resource = nullptr;
  if (module == nullptr) {
    if (id != kApplicationIconId) return 0;
  } else if ((resource = FindModuleIcon(module, id)) == nullptr) {
    return 0;
  }
  std::deque<LoadedIcon>& icons = LoadedIcons();
  for (std::size_t index = 0; index < icons.size(); ++index) {
    if (icons[index].module != module || icons[index].id != id) continue;
    // Another module may since have been loaded where an unloaded one was.
    icons[index].resource = resource;
    return static_cast<HICON>(index + 1);
  }
  icons.push_back({module, id, resource});
  return static_cast<HICON>(icons.size());
}

const LoadedIcon* FindLoadedIcon(HICON icon) {
  const std::deque<LoadedIcon>& icons = LoadedIcons();
  if (icon == 0 || icon > icons.size()) return nullptr;
  return &icons[icon - 1];
}
