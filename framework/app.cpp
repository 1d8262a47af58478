#include "framework/app.h"

#include <algorithm>
#include <vector>

#include "framework/resources.h"
#include "platform/assertion.h"

#ifdef _WIN32
#include <memory>

#include "framework/module_resources.h"
#endif

namespace {

// The framework serves one application per process. Two applet libraries in
// one host each construct one; then whose start-up is asked for cannot be
// told, so neither starts while both live.
std::vector<CWinApp*>& LiveApplications() {
  static auto* applications = new std::vector<CWinApp*>;  // never destroyed: applications may end during exit
  return *applications;
}

CWinApp* startedApplication = nullptr;
HINSTANCE startedModule = nullptr;

#ifdef _WIN32
// The started module's templates and strings, read from its resources.
std::unique_ptr<ModuleResources> startedResources;

const ResourceModule* OpenResources(HINSTANCE module) {
  startedResources = std::make_unique<ModuleResources>(module);
  return &startedResources->Tables();
}

void CloseResources() {
  SetResourceModule(nullptr);
  startedResources.reset();
}
#else
// A module is its resource tables.
const ResourceModule* OpenResources(HINSTANCE module) { return module; }

void CloseResources() { SetResourceModule(nullptr); }
#endif

}  // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) { LiveApplications().push_back(this); }

CWinApp::~CWinApp() {
  // The library must end the framework before its application goes, or
  // ExitInstance would run on a destroyed object.
  FATAL_ASSERT(startedApplication != this);
  std::vector<CWinApp*>& applications = LiveApplications();
  applications.erase(std::remove(applications.begin(), applications.end(), this), applications.end());
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

CWinApp* AfxGetApp() {
  const std::vector<CWinApp*>& applications = LiveApplications();
  return applications.empty() ? nullptr : applications.front();
}

bool StartLibrary(HINSTANCE module) {
  if (startedApplication != nullptr || LiveApplications().size() != 1) return false;
  CWinApp* application = LiveApplications().front();
  SetResourceModule(OpenResources(module));
  if (!application->InitInstance()) {
    application->ExitInstance();
    CloseResources();
    return false;
  }
  startedApplication = application;
  startedModule = module;
  return true;
}

void EndLibrary() {
  if (startedApplication == nullptr) return;
  startedApplication->ExitInstance();
  CloseResources();
  startedApplication = nullptr;
  startedModule = nullptr;
}

HINSTANCE AfxGetResourceHandle() { return startedModule; }
