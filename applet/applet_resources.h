// The applet's resources as the build generates them from keskade.rc, for
// the builds without a resource compiler; the applet registers them with
// SetResourceModule at start-up. Windows builds have the real resources,
// which the framework reads from the module (framework/module_resources.h);
// there a test program that links keskade.rc reads its own so.
#pragma once

#include "framework/resources.h"

#ifdef _WIN32
extern const ResourceModule& kAppletResources;
#else
extern const ResourceModule kAppletResources;
#endif
