#include "automation/window_description.h"

#include <cstdio>
#include <ostream>

#include "framework/message_box_buttons.h"
#include "framework/user32.h"
#include "framework/window_styles.h"
#include "platform/codepage.h"

namespace {

const char* ControlKind(const ShownControl& control) {
  switch (control.kind) {
    case WindowKind::Button:
      switch (control.style & BS_TYPEMASK) {
        case BS_DEFPUSHBUTTON:
          return "default button";
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
          return "check box";
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return "radio button";
        case BS_GROUPBOX:
          return "group box";
        default:
          return "button";
      }
    case WindowKind::Static:
      return control.IsIcon() ? "icon" : "static";
    case WindowKind::Edit:
      return "edit";
    case WindowKind::ComboBox:
      return "combo box";
    default:
      return "window";
  }
}

// A control without an id of its own (IDC_STATIC: -1, or 65535 as a 16-bit
// id) is shown without one: no command can address it.
bool HasId(const ShownControl& control) { return control.id != -1 && control.id != 0xFFFF; }

// What the screen shows of a control's text: a password edit as asterisks.
std::string ShownText(const ShownControl& control) {
  return control.IsMasked() ? std::string(control.text.Size(), '*') : std::string(control.text.View());
}

std::string SelectionShown(const ShownControl& combo) {
  const std::string* entry = combo.SelectedEntry();
  return entry != nullptr ? "selected " + Quoted(*entry) : "selected none";
}

std::string BoxButtons(uint32_t flags) {
  std::string names;
  for (const BoxButton& button : ButtonsOfBox(flags)) {
    if (!names.empty()) names += ", ";
    names += button.name;
  }
  return names;
}

const char* FileDialogKind(const ShownWindow& dialog) { return dialog.openDialog ? "open" : "save"; }

void PrintControls(std::ostream& out, const ShownWindow& window, const char* indent) {
  for (const ShownControl& control : window.controls) out << indent << DescribeControl(control) << "\n";
}

void PrintSheet(std::ostream& out, const ShownWindow& sheet) {
  out << "sheet " << Quoted(sheet.caption) << "\n  tabs:";
  for (std::size_t i = 0; i < sheet.tabs.size(); ++i)
    out << (i == 0 ? " " : ", ") << i << " " << Quoted(sheet.tabs[i])
        << (static_cast<int>(i) == sheet.activeTab ? " (active)" : "");
  out << "\n  buttons: OK, Cancel, Apply " << (sheet.applyEnabled ? "enabled" : "disabled")
      << (sheet.hasHelp ? ", Help" : "") << "\n";
  if (sheet.activeTab >= 0) {
    out << "  page " << sheet.activeTab << " " << Quoted(sheet.pageCaption) << ":\n";
    PrintControls(out, sheet, "    ");
  }
  out << "  focus: " << DescribeFocus(sheet) << "\n";
}

const char* SheetButtonName(int id) {
  switch (id) {
    case IDOK:
      return "the sheet's OK";
    case IDCANCEL:
      return "the sheet's Cancel";
    case ID_APPLY_NOW:
      return "the sheet's Apply";
    default:
      return nullptr;
  }
}

}  // namespace

std::string Quoted(std::string_view codePageText) {
  std::string escaped;
  escaped.reserve(codePageText.size());
  for (const char c : codePageText) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  std::string shown = "\"";
  shown += platform::EscapedForTerminal(escaped);
  shown += '"';
  return shown;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

std::string EntryList(const ShownControl& combo) {
  std::string list = "(";
  for (std::size_t i = 0; i < combo.entries.size(); ++i) {
    if (i > 0) list += ", ";
    list += Quoted(combo.entries[i]);
  }
  return list + ")";
}

std::string DescribeControl(const ShownControl& control) {
  std::string shown = HasId(control) ? std::to_string(control.id) + " " : std::string();
  shown += ControlKind(control);
  shown += ' ';
  if (control.kind == WindowKind::ComboBox)
    shown += EntryList(control) + " " + SelectionShown(control);
  else
    shown += Quoted(ShownText(control));
  if (control.IsCheckable()) shown += control.checked ? " checked" : " unchecked";
  if (control.IsMasked()) shown += " masked";
  if (control.IsReadOnly()) shown += " read-only";
  if (!control.enabled) shown += " disabled";
  return shown;
}

std::string DescribeWindow(const ShownWindow& window) {
  switch (window.kind) {
    case WindowKind::Sheet:
      return "sheet " + Quoted(window.caption);
    case WindowKind::Box:
      return "message box " + Quoted(window.message) + " " + Quoted(window.caption) + " " +
             Hex(window.boxFlags) + " [" + BoxButtons(window.boxFlags) + "]";
    case WindowKind::FileDialog:
      return std::string(FileDialogKind(window)) + " dialog " + Quoted(window.suggestedName) + " " +
             Quoted(window.defaultExtension);
    default:
      return "dialog " + Quoted(window.caption);
  }
}

std::string DescribeTop(const std::optional<ShownWindow>& top) {
  return top ? DescribeWindow(*top) : "no window open";
}

std::string DescribeFocus(const ShownWindow& window) {
  const ShownFocus& focus = window.focus;
  if (focus.where == ShownFocus::Where::Tabs) return "the tab strip";
  if (focus.where == ShownFocus::Where::Nowhere) return "nothing";
  if (const ShownControl* control = window.Control(focus.id)) return DescribeControl(*control);
  if (window.kind == WindowKind::Sheet)
    if (const char* name = SheetButtonName(focus.id)) return name;
  return "control " + std::to_string(focus.id);
}

std::string DescribeControlsWindow(const ShownWindow& window) {
  return "dialog " + Quoted(window.pageCaption);
}

void PrintTopWindow(std::ostream& out, const std::optional<ShownWindow>& top) {
  if (!top) {
    out << "no window open\n";
  } else if (top->kind == WindowKind::Sheet) {
    PrintSheet(out, *top);
  } else if (top->kind == WindowKind::FileDialog) {
    out << FileDialogKind(*top) << " dialog\n  name " << Quoted(top->suggestedName) << ", extension "
        << Quoted(top->defaultExtension) << ", filter " << Quoted(top->filter) << ", flags "
        << Hex(top->fileFlags) << "\n";
  } else if (top->kind == WindowKind::Box) {
    out << "message box " << Quoted(top->message) << "\n  caption " << Quoted(top->caption) << ", flags "
        << Hex(top->boxFlags) << ", buttons: " << BoxButtons(top->boxFlags) << "\n";
  } else {
    out << "dialog " << Quoted(top->caption) << "\n";
    PrintControls(out, *top, "  ");
    out << "  focus: " << DescribeFocus(*top) << "\n";
  }
  out << "\n";
  out.flush();
}

std::string TopWindowTitle(const std::optional<ShownWindow>& top) {
  if (!top) return "no window open";
  if (top->kind == WindowKind::Box) return "message box " + Quoted(top->caption);
  if (top->kind == WindowKind::FileDialog) return std::string(FileDialogKind(*top)) + " dialog";
  return platform::EscapedForTerminal(top->caption);
}
