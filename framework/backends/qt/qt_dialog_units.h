// The font of a dialog template and its base units, computed from the font's
// metrics as Windows computes them, to place controls given in dialog units.
#pragma once

#include <QFont>
#include <QRect>

struct DialogUnits {
  int baseX;  // the average width of the letters, in pixels
  int baseY;  // the font's height, in pixels

  // Rounded as MulDiv rounds: a horizontal dialog unit is a quarter of
  // baseX, a vertical one an eighth of baseY.
  int X(int units) const;
  int Y(int units) const;
  QRect Rect(int x, int y, int cx, int cy) const;
};

// A template's font (its name and size) or, when it names none, the 8-point
// "MS Sans Serif"; "DejaVu Sans" when the family is not there. That font
// comes from Wine's fonts, outside fontconfig's path: it is loaded into the
// application the first time.
QFont DialogFont(const char* fontName, int points);
DialogUnits UnitsOf(const QFont& font);
