#include "framework/file_dialog.h"

#include <filesystem>
#include <optional>
#include <string_view>

#include "framework/message_box.h"
#include "framework/window.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace {

bool HasExtension(const std::string& path) {
  const std::size_t nameStart = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  return dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
}

// The full path of a typed name: a relative one is taken in the current
// folder. The folder comes from the file system in UTF-8 and the name is
// code-page text, so the folder alone is converted before the two are
// joined; empty when the code page cannot spell the folder.
std::string FullPath(const std::string& typed) {
  if (std::filesystem::path(typed).is_absolute()) return typed;
  std::error_code error;
  const std::u8string folder = std::filesystem::current_path(error).u8string();
  if (error) return {};
  std::optional<std::string> full =
      platform::Utf8ToCodePage(std::string_view(reinterpret_cast<const char*>(folder.data()), folder.size()));
  if (!full) return {};
  *full += platform::kPathSeparator;
  *full += typed;
  return *full;
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName,
                         uint32_t flags, const char* filter, CWnd* /*parent*/)
    : m_request{openFileDialog != FALSE, fileName != nullptr ? fileName : "",
                defaultExtension != nullptr ? defaultExtension : "", filter != nullptr ? filter : "", flags} {
}

CFileDialog::~CFileDialog() = default;

intptr_t CFileDialog::DoModal() {
  Window window(WindowKind::FileDialog, 0, 0, m_request.open ? "Open" : "Save As");
  window.File = &m_request;
  Attach(&window);
  m_path.clear();
  const int result = RunModal(window);
  Detach();
  return result;
}

void CFileDialog::Choose(const std::string& path) {
  if (m_hWnd == nullptr || path.empty()) return;
  std::string typed = path;
  if (!m_request.defaultExtension.empty() && !HasExtension(typed)) typed += "." + m_request.defaultExtension;
  const std::string chosen = FullPath(typed);
  if (chosen.empty()) return;
  if (!m_request.open && (m_request.flags & OFN_OVERWRITEPROMPT) != 0 &&
      platform::FileExists(chosen.c_str())) {
    const std::string question = chosen + " already exists.\nDo you want to replace it?";
    if (RunMessageBox(m_hWnd, question.c_str(), "Save As", MB_YESNO | MB_ICONWARNING) != IDYES) return;
  }
  Take(chosen);
}

void CFileDialog::Take(const std::string& path) {
  if (m_hWnd == nullptr || path.empty()) return;
  m_path = path;
  EndModal(*m_hWnd, IDOK);
}

void CFileDialog::Cancel() {
  if (m_hWnd != nullptr) EndModal(*m_hWnd, IDCANCEL);
}
