// CDialog: a modal dialog made from a dialog template of the current resource
// module, with its data exchange between members and controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/wnd.h"

class CDialog;

// One run of a dialog's DoDataExchange: to the controls (m_bSaveAndValidate
// FALSE) or from them (TRUE).
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate);
  BOOL m_bSaveAndValidate;
  CDialog* m_pDlgWnd;
};

// Binds `control` to the dialog's control `id`; the control must exist.
void DDX_Control(CDataExchange* exchange, int id, CWnd& control);
// Copies the text of edit `id` into `value`, or `value` into the edit,
// wiping the text replaced, which may be a password.
void DDX_Text(CDataExchange* exchange, int id, std::string& value);

class CDialog : public CWnd {
 public:
  DECLARE_RUNTIME_CLASS(CDialog)
  explicit CDialog(int templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Makes the window from the template, runs OnInitDialog and the modal
  // loop, destroys the window; answers the EndDialog result (IDOK, IDCANCEL),
  // -1 when the template does not exist.
  virtual intptr_t DoModal();
  // The window has been made: UpdateData(FALSE); TRUE lets the focus be set.
  virtual BOOL OnInitDialog();
  // UpdateData(TRUE), then EndDialog(IDOK).
  virtual void OnOK();
  virtual void OnCancel();  // EndDialog(IDCANCEL)
  void EndDialog(int result);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* exchange);

  // IDOK and IDCANCEL commands reach OnOK and OnCancel.
  bool OnCommand(int id, int notification) override;

  int TemplateId() const { return m_templateId; }

 protected:
  // Makes the window from the template and binds it to this object; null
  // when the template does not exist.
  std::unique_ptr<Window> CreateFromTemplate();

 private:
  int m_templateId;
};
