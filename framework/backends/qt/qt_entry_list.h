// The rows a Qt combo box shows for a core combo: a list model of the view's
// own, changed one notice at a time (an insert is one row, a clear one
// reset), so that filling n entries costs n inserts of one row each.
#pragma once

#include <QAbstractListModel>
#include <string_view>

#include "framework/combo_entries.h"

class EntryListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  // The text of a row, for display; nothing else is shown.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The change a notice names, at the core's index.
  void Insert(int row, std::string_view text);
  void Erase(int row);
  void Clear();

 private:
  // The texts in the code page, by position: converted only when shown.
  ComboEntries entries_;
};
