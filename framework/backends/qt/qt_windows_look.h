// The application's style over Qt's own where that draws unlike Windows: a
// group box's title in a gap of its frame's top line, and a drop-down list
// that opens below its field rather than over it.
#pragma once

// Makes it the application's style, which the application then owns: once
// the application is made, on the windows' thread. For the whole
// application rather than per widget, as a widget's own style is polished
// anew with each widget made, which costs a sheet's first paint a quarter.
void InstallWindowsLook();
