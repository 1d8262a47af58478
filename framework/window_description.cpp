#include "framework/window_description.h"

#include <cstdio>
#include <ostream>

#include "framework/file_dialog.h"
#include "framework/message_box_buttons.h"
#include "framework/property_sheet.h"
#include "framework/window.h"
#include "framework/window_styles.h"
#include "platform/codepage.h"

namespace {

uint32_t ButtonType(const Window& control) { return control.Style & BS_TYPEMASK; }

const char* ControlKind(const Window& control) {
  switch (control.Kind) {
    case WindowKind::Button:
      switch (ButtonType(control)) {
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
bool HasId(const Window& control) { return control.Id != -1 && control.Id != 0xFFFF; }

// What the screen shows of a control's text: a password edit as asterisks.
std::string ShownText(const Window& control) {
  return control.IsMasked() ? std::string(control.Text.size(), '*') : control.Text;
}

std::string SelectionShown(const Window& combo) {
  const std::string* entry = SelectedEntry(combo);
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

const char* FileDialogKind(const CFileDialog& dialog) { return dialog.IsOpenDialog() ? "open" : "save"; }

void PrintControls(std::ostream& out, const Window& dialog, const char* indent) {
  for (const auto& control : dialog.Children) out << indent << DescribeControl(*control) << "\n";
}

void PrintSheet(std::ostream& out, const Window& window, const CPropertySheet& sheet) {
  out << "sheet " << Quoted(window.Text) << "\n  tabs:";
  for (int i = 0; i < sheet.GetPageCount(); ++i)
    out << (i == 0 ? " " : ", ") << i << " " << Quoted(sheet.GetPage(i)->Caption())
        << (i == sheet.GetActiveIndex() ? " (active)" : "");
  out << "\n  buttons: OK, Cancel, Apply " << (sheet.IsApplyEnabled() ? "enabled" : "disabled")
      << (sheet.HasHelpButton() ? ", Help" : "") << "\n";
  if (const Window* page = ActivePageWindow(sheet)) {
    out << "  page " << sheet.GetActiveIndex() << " " << Quoted(page->Text) << ":\n";
    PrintControls(out, *page, "    ");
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

bool IsCheckable(const Window& control) {
  if (control.Kind != WindowKind::Button) return false;
  const uint32_t type = ButtonType(control);
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
         type == BS_AUTORADIOBUTTON;
}

const std::string* SelectedEntry(const Window& combo) { return combo.Entries.At(combo.Selection); }

CFileDialog* FileDialogOf(const Window& window) {
  return window.Kind == WindowKind::FileDialog ? dynamic_cast<CFileDialog*>(window.Object) : nullptr;
}

CPropertySheet* SheetOf(const Window& window) {
  return window.Kind == WindowKind::Sheet ? dynamic_cast<CPropertySheet*>(window.Object) : nullptr;
}

Window* ActivePageWindow(const CPropertySheet& sheet) {
  const CPropertyPage* page = sheet.GetPage(sheet.GetActiveIndex());
  return page != nullptr ? page->GetSafeHwnd() : nullptr;
}

std::string EntryList(const Window& combo) {
  std::string list = "(";
  for (int i = 0; i < combo.Entries.Count(); ++i) {
    if (i > 0) list += ", ";
    list += Quoted(*combo.Entries.At(i));
  }
  return list + ")";
}

std::string DescribeControl(const Window& control) {
  std::string shown = HasId(control) ? std::to_string(control.Id) + " " : std::string();
  shown += ControlKind(control);
  shown += ' ';
  if (control.Kind == WindowKind::ComboBox)
    shown += EntryList(control) + " " + SelectionShown(control);
  else
    shown += Quoted(ShownText(control));
  if (IsCheckable(control)) shown += control.Checked ? " checked" : " unchecked";
  if (control.IsMasked()) shown += " masked";
  if (control.IsReadOnly()) shown += " read-only";
  if (!control.Enabled) shown += " disabled";
  return shown;
}

std::string DescribeWindow(const Window& window) {
  switch (window.Kind) {
    case WindowKind::Sheet:
      return "sheet " + Quoted(window.Text);
    case WindowKind::Dialog:
      return "dialog " + Quoted(window.Text);
    case WindowKind::Box:
      return "message box " + Quoted(window.Message) + " " + Quoted(window.Text) + " " +
             Hex(window.BoxFlags) + " [" + BoxButtons(window.BoxFlags) + "]";
    case WindowKind::FileDialog: {
      const CFileDialog* dialog = FileDialogOf(window);
      if (dialog == nullptr) return "file dialog";
      return std::string(FileDialogKind(*dialog)) + " dialog " + Quoted(dialog->SuggestedName()) + " " +
             Quoted(dialog->DefaultExtension());
    }
    default:
      return DescribeControl(window);
  }
}

std::string DescribeTop() {
  const Window* top = TopWindow();
  return top != nullptr ? DescribeWindow(*top) : "no window open";
}

void PrintTopWindow(std::ostream& out) {
  const Window* top = TopWindow();
  if (top == nullptr) {
    out << "no window open\n";
  } else if (const CPropertySheet* sheet = SheetOf(*top)) {
    PrintSheet(out, *top, *sheet);
  } else if (const CFileDialog* dialog = FileDialogOf(*top)) {
    out << FileDialogKind(*dialog) << " dialog\n  name " << Quoted(dialog->SuggestedName()) << ", extension "
        << Quoted(dialog->DefaultExtension()) << ", filter " << Quoted(dialog->Filter()) << ", flags "
        << Hex(dialog->Flags()) << "\n";
  } else if (top->Kind == WindowKind::Box) {
    out << "message box " << Quoted(top->Message) << "\n  caption " << Quoted(top->Text) << ", flags "
        << Hex(top->BoxFlags) << ", buttons: " << BoxButtons(top->BoxFlags) << "\n";
  } else {
    out << "dialog " << Quoted(top->Text) << "\n";
    PrintControls(out, *top, "  ");
  }
  out << "\n";
  out.flush();
}

std::string TopWindowTitle() {
  const Window* top = TopWindow();
  if (top == nullptr) return "no window open";
  if (top->Kind == WindowKind::Box) return "message box " + Quoted(top->Text);
  if (const CFileDialog* dialog = FileDialogOf(*top)) return std::string(FileDialogKind(*dialog)) + " dialog";
  return platform::EscapedForTerminal(top->Text);
}
