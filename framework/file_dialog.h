// CFileDialog: the open and save dialogs, with a default extension, a
// suggested name, a filter text and OFN_ flags. The save dialog asks before
// an existing file is replaced, in a message box of its own.
#pragma once

#include <cstdint>
#include <string>

#include "framework/window.h"
#include "framework/wnd.h"

#ifdef _WIN32
#include <commdlg.h>
#else
inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x0002;
inline constexpr uint32_t OFN_HIDEREADONLY = 0x0004;
#endif

class CFileDialog : public CWnd {
 public:
  DECLARE_RUNTIME_CLASS(CFileDialog)
  // filter: display names and patterns separated by '|', ended by "||".
  CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr, const char* fileName = nullptr,
              uint32_t flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
              CWnd* parent = nullptr);
  ~CFileDialog() override;

  virtual intptr_t DoModal();  // IDOK or IDCANCEL
  std::string GetPathName() const { return m_path; }

  // The user's answer while the dialog runs. A name without an extension
  // gets the default extension, and a relative one the current folder (it is
  // not taken when the code page cannot spell that folder); a save dialog
  // with OFN_OVERWRITEPROMPT asks before it takes an existing file and stays
  // open on No.
  void Choose(const std::string& path);
  // A full path the user chose in a dialog of the system, which has added
  // the extension and asked before a replacement itself: taken as it is.
  void Take(const std::string& path);
  void Cancel();

  bool IsOpenDialog() const { return m_request.open; }
  const std::string& DefaultExtension() const { return m_request.defaultExtension; }
  const std::string& SuggestedName() const { return m_request.suggestedName; }
  const std::string& Filter() const { return m_request.filter; }
  uint32_t Flags() const { return m_request.flags; }

 private:
  FileRequest m_request;
  std::string m_path;
};
