#include "framework/backends/qt/qt_windows_look.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QRegion>
#include <QStyleOption>

namespace {

// Where Windows starts a group's title, from the frame's left edge, and
// the gap it leaves in the line on either side of the title, in pixels.
constexpr int kTitleIndent = 8;
constexpr int kTitleGap = 1;

class WindowsLookStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    // A list below its field, drawn as a list rather than a menu.
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || group == nullptr)
      return QProxyStyle::subControlRect(control, option, part, widget);
    const int textHeight = group->fontMetrics.height();
    const QRect& box = group->rect;
    switch (part) {
      case SC_GroupBoxFrame:
        // The top line runs through the middle of the title.
        return box.adjusted(0, textHeight / 2 - 1, 0, 0);
      case SC_GroupBoxLabel: {
        if (group->text.isEmpty()) return {};
        const int width = group->fontMetrics.size(Qt::TextShowMnemonic, group->text).width();
        return visualRect(group->direction, box,
                          QRect(box.left() + kTitleIndent, box.top(), width, textHeight));
      }
      case SC_GroupBoxContents:
        return box.adjusted(1, textHeight, -1, -1);
      default:
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || group == nullptr) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const QRect title = subControlRect(control, option, SC_GroupBoxLabel, widget);
    painter->save();
    if (!title.isEmpty())
      painter->setClipRegion(QRegion(group->rect).subtracted(title.adjusted(-kTitleGap, 0, kTitleGap, 0)));
    // An etched line, dark over light, as Windows draws a group's frame.
    qDrawShadeRect(painter, subControlRect(control, option, SC_GroupBoxFrame, widget), group->palette, true,
                   1, 0);
    painter->restore();
    if (title.isEmpty()) return;
    int alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (!styleHint(SH_UnderlineShortcut, option, widget, nullptr)) alignment |= Qt::TextHideMnemonic;
    drawItemText(painter, title, alignment, group->palette, (group->state & State_Enabled) != 0, group->text,
                 QPalette::WindowText);
  }
};

}  // namespace

void InstallWindowsLook() { QApplication::setStyle(new WindowsLookStyle); }
