// A password edit whose widget never holds the password: its text is one
// mask character for each of the core's, so that nothing the widget keeps
// (its undo history, its layout) holds a character that was typed. A key
// press, a paste or a deletion becomes a change of the core's text at the
// caret or over the selection, and the core's new text shows as masks again;
// cut and copy are refused, as Windows does for password edits.
#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <cstddef>
#include <string_view>

class QtBackend;
class Window;

class MaskedLineEdit : public QLineEdit {
 public:
  MaskedLineEdit(QtBackend& backend, Window& control, QWidget* parent);

  // What the widget shows for a text of `size` characters.
  static QString Masks(std::size_t size);

  // The text behind the masks, as a Windows password edit gives it to its
  // own process.
  std::string_view CoreText() const;
  // Typing `text` (in the code page) over the selection, or at the caret.
  void TypeOverSelection(std::string_view text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The core's text from `at`: `removed` characters give way to `inserted`,
  // and the caret follows what was inserted.
  void Replace(std::size_t at, std::size_t removed, std::string_view inserted);
  void ReplaceSelection(std::string_view inserted);
  // Typed or pasted text: refused whole when the code page cannot spell it.
  void InsertText(const QString& text);
  void Paste(QClipboard::Mode mode);
  void DeleteBefore();
  void DeleteAfter();
  // The core's text as masks, the caret at `caret` within it.
  void ShowCoreText(int caret);

  QtBackend& backend_;
  Window& control_;
};
