// The applet's resources as a Windows test program has them: keskade.rc
// linked into the program, read as the framework reads the applet's module.
#include <windows.h>

#include "applet/applet_resources.h"
#include "framework/module_resources.h"

namespace {

const ModuleResources programResources(GetModuleHandleA(nullptr));

}  // namespace

const ResourceModule& kAppletResources = programResources.Tables();
