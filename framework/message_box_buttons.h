// The buttons of the kinds of message box the framework makes (MB_OK,
// MB_OKCANCEL, MB_YESNOCANCEL, MB_YESNO): the one table that answering a box,
// closing it and describing it all read.
#pragma once

#include <cstdint>
#include <span>

struct BoxButton {
  int answer;  // IDOK, IDCANCEL, IDYES or IDNO
  const char* name;
};

// The box's buttons in the order it shows them.
std::span<const BoxButton> ButtonsOfBox(uint32_t flags);
bool BoxHasButton(uint32_t flags, int answer);
// What Esc answers: Cancel where the box has it, OK where that is its only
// button; 0 for a Yes/No box, which Esc cannot close.
int EscapeAnswer(uint32_t flags);
