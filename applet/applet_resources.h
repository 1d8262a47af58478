// The applet's resources as the build generates them from keskade.rc, for
// the builds without a resource compiler; the applet registers them with
// SetResourceModule at start-up. Windows builds have the real resources.
#pragma once

#include "framework/resources.h"

extern const ResourceModule kAppletResources;
