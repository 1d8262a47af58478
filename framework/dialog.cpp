#include "framework/dialog.h"

#include "framework/dialog_manager.h"
#include "framework/replace_text.h"
#include "framework/window.h"
#include "platform/assertion.h"

namespace {

Window* ExchangedControl(CDataExchange* exchange, int id) {
  Window* dialog = exchange->m_pDlgWnd->m_hWnd;
  Window* control = dialog != nullptr ? dialog->Child(id) : nullptr;
  // A control missing from the template is a fault of the resources.
  FATAL_ASSERT(control != nullptr);
  return control;
}

}  // namespace

CDataExchange::CDataExchange(CDialog* dialog, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
  Window* window = ExchangedControl(exchange, id);
  if (control.m_hWnd != window) control.Attach(window);
}

void DDX_Text(CDataExchange* exchange, int id, std::string& value) {
  Window* edit = ExchangedControl(exchange, id);
  if (exchange->m_bSaveAndValidate)
    ReplaceWipingOld(value, edit->Text);
  else
    edit->SetText(value);
}

CDialog::CDialog(int templateId, CWnd* /*parent*/) : m_templateId(templateId) {}

CDialog::~CDialog() = default;

std::unique_ptr<Window> CDialog::CreateFromTemplate() {
  const DialogTemplate* dialog = FindDialogTemplate(m_templateId);
  if (dialog == nullptr) return nullptr;
  auto window = Window::FromTemplate(*dialog);
  Attach(window.get());
  return window;
}

intptr_t CDialog::DoModal() {
  std::unique_ptr<Window> window = CreateFromTemplate();
  if (!window) return -1;
  // A dialog ended by its initialisation is never shown, so takes no focus.
  if (OnInitDialog() && !window->Ended) FocusFirstTabStop(*window);
  const int result = RunModal(*window);
  window.reset();  // detaches this object and the bound controls
  return result;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
  if (m_hWnd != nullptr) EndModal(*m_hWnd, result);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange* /*exchange*/) {}

bool CDialog::OnCommand(int id, int notification) {
  if (notification == BN_CLICKED && id == IDOK) {
    OnOK();
    return true;
  }
  if (notification == BN_CLICKED && id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return CWnd::OnCommand(id, notification);
}
