// How the core's message boxes appear in Qt: the standard button of each
// answer and the icon of each MB_ICON flag, for the view that shows a box
// and the automation that reads one.
#pragma once

#include <QMessageBox>
#include <cstdint>

// QMessageBox::NoButton for an answer no box button gives.
QMessageBox::StandardButton StandardButtonOf(int answer);
// QMessageBox::NoIcon for flags without an icon.
QMessageBox::Icon IconOfBox(uint32_t flags);
// 0 for QMessageBox::NoIcon.
uint32_t IconFlagOf(QMessageBox::Icon icon);
