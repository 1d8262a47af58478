// The style of the widgets that Qt's own style draws unlike Windows: a
// group box's title in a gap of its frame's top line, and a drop-down list
// that opens below its field rather than over it. The rest is the
// application's style.
#pragma once

class QStyle;

// One style for the application, made the first time; it goes with the
// application. Called on the windows' thread only.
QStyle& WindowsLook();
