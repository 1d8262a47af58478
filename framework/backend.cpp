#include "framework/backend.h"

namespace {

Backend* installedBackend = nullptr;

}  // namespace

Backend::~Backend() = default;

void Backend::Changed(Window& /*window*/, WindowChange /*change*/) {}

void Backend::EntriesChanged(Window& /*combo*/, EntryChange /*change*/, int /*index*/) {}

void InstallBackend(Backend* backend) { installedBackend = backend; }

Backend* InstalledBackend() { return installedBackend; }

void ReportChange(Window& window, WindowChange change) {
  if (installedBackend != nullptr) installedBackend->Changed(window, change);
}

void ReportEntriesChange(Window& combo, EntryChange change, int index) {
  if (installedBackend != nullptr) installedBackend->EntriesChanged(combo, change, index);
}
