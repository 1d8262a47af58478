#include "framework/backend.h"

namespace {

Backend* installedBackend = nullptr;

}  // namespace

Backend::~Backend() = default;

void Backend::Changed(Window& /*window*/, WindowChange /*change*/) {}

void InstallBackend(Backend* backend) { installedBackend = backend; }

Backend* InstalledBackend() { return installedBackend; }

void ReportChange(Window& window, WindowChange change) {
  if (installedBackend != nullptr) installedBackend->Changed(window, change);
}
