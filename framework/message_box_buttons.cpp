#include "framework/message_box_buttons.h"

#include "framework/user32.h"

namespace {

constexpr BoxButton kOk[] = {{IDOK, "OK"}};
constexpr BoxButton kOkCancel[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
constexpr BoxButton kYesNoCancel[] = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
constexpr BoxButton kYesNo[] = {{IDYES, "Yes"}, {IDNO, "No"}};

}  // namespace

std::span<const BoxButton> ButtonsOfBox(uint32_t flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return kOkCancel;
    case MB_YESNOCANCEL:
      return kYesNoCancel;
    case MB_YESNO:
      return kYesNo;
    default:
      return kOk;
  }
}

bool BoxHasButton(uint32_t flags, int answer) {
  for (const BoxButton& button : ButtonsOfBox(flags))
    if (button.answer == answer) return true;
  return false;
}

int EscapeAnswer(uint32_t flags) {
  if (BoxHasButton(flags, IDCANCEL)) return IDCANCEL;
  const std::span<const BoxButton> buttons = ButtonsOfBox(flags);
  return buttons.size() == 1 ? buttons[0].answer : 0;
}
