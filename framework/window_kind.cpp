#include "framework/window_kind.h"

#include "framework/window_styles.h"

bool IsAutoRadio(WindowKind kind, uint32_t style) {
  return kind == WindowKind::Button && (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

bool IsCheckable(WindowKind kind, uint32_t style) {
  if (kind != WindowKind::Button) return false;
  const uint32_t type = style & BS_TYPEMASK;
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
         type == BS_AUTORADIOBUTTON;
}

bool IsGroupBox(WindowKind kind, uint32_t style) {
  return kind == WindowKind::Button && (style & BS_TYPEMASK) == BS_GROUPBOX;
}

bool IsIcon(WindowKind kind, uint32_t style) {
  return kind == WindowKind::Static && (style & SS_TYPEMASK) == SS_ICON;
}

bool IsMasked(WindowKind kind, uint32_t style) {
  return kind == WindowKind::Edit && (style & ES_PASSWORD) != 0;
}

bool IsReadOnly(WindowKind kind, uint32_t style) {
  return kind == WindowKind::Edit && (style & ES_READONLY) != 0;
}
