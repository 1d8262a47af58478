#include "framework/backends/qt/qt_dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QString>
#include <cstdint>

namespace {

constexpr char kTemplateFontFile[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";
constexpr char kTemplateFamily[] = "MS Sans Serif";
constexpr char kFallbackFamily[] = "DejaVu Sans";
constexpr int kDefaultPoints = 8;
constexpr int kDefaultDpi = 96;

// a * b / c rounded half away from zero, for the non-negative values here.
int MulDiv(int a, int b, int c) { return static_cast<int>((static_cast<int64_t>(a) * b + c / 2) / c); }

void LoadTemplateFont() {
  static const bool loaded = QFontDatabase::addApplicationFont(kTemplateFontFile) >= 0;
  (void)loaded;
}

// Whether the family is there, asked of the font database once a family:
// asking it means a round of fontconfig's substitutions each time. Called
// on the windows' thread only.
bool HasFamily(const QString& family) {
  static QHash<QString, bool> known;
  const auto found = known.constFind(family);
  if (found != known.cend()) return *found;
  return *known.insert(family, QFontDatabase::hasFamily(family));
}

int ScreenDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : kDefaultDpi;
}

}  // namespace

int DialogUnits::X(int units) const { return MulDiv(units, baseX, 4); }
int DialogUnits::Y(int units) const { return MulDiv(units, baseY, 8); }

QRect DialogUnits::Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

QFont DialogFont(const char* fontName, int points) {
  LoadTemplateFont();
  const bool named = fontName != nullptr && fontName[0] != '\0';
  const QString family = QString::fromLatin1(named ? fontName : kTemplateFamily);
  QFont font(HasFamily(family) ? family : QString::fromLatin1(kFallbackFamily));
  // The height Windows asks for a point size: the em in whole pixels.
  font.setPixelSize(MulDiv(named && points > 0 ? points : kDefaultPoints, ScreenDpi(), 72));
  return font;
}

DialogUnits UnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, metrics.height()};
}
