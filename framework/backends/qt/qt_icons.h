// The module's icon resources as Qt icons.
#pragma once

#include <QIcon>

// Every image of icon resource `id` (a whole .ico); a null icon when the
// current module has no such resource.
QIcon ResourceIcon(int id);
