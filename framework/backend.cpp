#include "framework/backend.h"

namespace {

Backend* installedBackend = nullptr;

}  // namespace

Backend::~Backend() = default;

void InstallBackend(Backend* backend) { installedBackend = backend; }

Backend* InstalledBackend() { return installedBackend; }
